# Helpers for tests that watch the main page through settings_dialog_probe.js: source after
# lib.sh, with $log naming the probe's log and $main the main window's id.
#   view_is JQ                     the page's last reported view satisfies the jq condition
#   expect_view SECONDS JQ WHAT    waits for it; fails with WHAT and the last view
#   click JQ_PATH                  a real left click on the centre that the path gives (CSS pixels)

view_is() { tail -n 1 "$log" 2>/dev/null | jq -e "$1" >/dev/null 2>&1; }

expect_view() {
  local seconds="$1" condition="$2" what="$3"
  e2e_poll "$seconds" view_is "$condition" || e2e_fail "$what; the page shows: $(tail -n 1 "$log" 2>/dev/null)"
}

click() {
  local x y
  read -r x y <<<"$(tail -n 1 "$log" | jq -r "(.scale) as \$s | $1 | \"\(.[0] * \$s | floor) \(.[1] * \$s | floor)\"")"
  xdotool mousemove --window "$main" "$x" "$y" click 1
}
