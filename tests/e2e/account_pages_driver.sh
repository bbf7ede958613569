# Drives the account pages (admin console, updates dialog, sign-in gate) of up to two copies
# of the real program at once, each in a desktop session of its own on the one display:
# real pointer and keyboard through xdotool, the page read through the test probe
# (account_pages_probe.js). Source it after lib.sh and a window manager. Functions:
#   ap_second_session NAME        a second desktop session NAME (own home, runtime folder,
#                                 session bus and unlocked keyring); the first session, named
#                                 "main", is the one of lib.sh
#   ap_in_session NAME CMD...     runs CMD in the environment of session NAME
#   ap_signed_in NAME ACCOUNT     creates ACCOUNT (role user) and stores its signed-in session in
#                                 the keyring of session NAME
#   ap_start NAME [X [PROBE...]]  starts the program in session NAME, waits for its main window
#                                 and moves it to X (default 0); makes NAME the current page;
#                                 PROBE: further probe scripts (tests/e2e/*.js) to run beside
#   ap_log NAME                   the probe log of NAME's program
#   ap_stop NAME                  ends that program
#   ap_use NAME                   makes NAME's program the current page for the functions below
#   ap_view_is JQ                 the page's last view satisfies the jq condition
#   ap_expect SECONDS JQ WHAT     waits until it does, or fails with WHAT and the view
#   ap_get JQ                     echoes the jq value of the last view (raw)
#   ap_click JQ                   a real left click on the centre at the jq path (scrolls it into
#                                 view with the wheel first)
#   ap_click_until SECONDS JQ COND WHAT
#                                 clicks at JQ until the view satisfies COND, again while the
#                                 control still shows, as a user does whose click went by while
#                                 the page redrew it; fails with WHAT after SECONDS
#   ap_type JQ TEXT               types TEXT into the field at jq path JQ until the page holds it
#   ap_screenshot FILE            the current page's window as PNG

declare -A AP_PID AP_WINDOW AP_LOG AP_ENV
AP_LOG[main]="$E2E_TMP/main-probe/main.log"
AP_ENV[main]=""

ap_second_session() {
  local name="$1" root="$E2E_TMP/$1" bus
  mkdir -p "$root/home" "$root/runtime"
  chmod 700 "$root/runtime"
  dbus-daemon --session --nofork --print-address=1 >"$root/bus" 2>"$E2E_ARTIFACTS/$name-bus.err" &
  e2e_track $!
  ap_bus_ready() { [ -s "$root/bus" ]; }
  e2e_poll 30 ap_bus_ready || e2e_fail "the session bus of $name did not start"
  bus="$(head -n 1 "$root/bus")"
  AP_ENV[$name]="HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state XDG_RUNTIME_DIR=$root/runtime
DBUS_SESSION_BUS_ADDRESS=$bus GSETTINGS_BACKEND=keyfile"
  AP_LOG[$name]="$E2E_TMP/$name-probe/main.log"
  printf 'snapveil-e2e' | ap_in_session "$name" gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$E2E_ARTIFACTS/$name-keyring.out" 2>"$E2E_ARTIFACTS/$name-keyring.log" &
  e2e_track $!
}

ap_in_session() {
  local name="$1"
  shift
  # shellcheck disable=SC2086 # one assignment per word
  env ${AP_ENV[$name]} "$@"
}

ap_signed_in() {
  # shellcheck disable=SC2086 # one assignment per word
  (export ${AP_ENV[$1]} && e2e_store_signed_in_session "$2") || e2e_fail "could not sign $2 in for $1"
}

ap_main_window_of() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$1" --name '^Snapveil$' 2>/dev/null); do
    [ "$(e2e_window_size "$id" | cut -dx -f1)" -ge 900 ] && { echo "$id"; return 0; }
  done
  return 1
}

ap_start() {
  local name="$1" x="${2:-0}" probe="$E2E_TMP/$1-probe" pid
  mkdir -p "$probe"
  e2e_probe_script "$probe/main.js" account_pages_probe.js "${@:3}"
  : >"$probe/main.log"
  e2e_events_from_here
  # shellcheck disable=SC2086 # one assignment per word
  exec env ${AP_ENV[$name]} SNAPVEIL_TEST_PROBE="$probe" "$SNAPVEIL_BIN" \
    >"$E2E_ARTIFACTS/$name.out" 2>"$E2E_ARTIFACTS/$name.err" &
  pid=$!
  e2e_track "$pid"
  AP_PID[$name]=$pid
  e2e_poll_for "AP_WINDOW[$name]" 120 ap_main_window_of "$pid" || e2e_fail "the main window of $name did not show"
  xdotool windowmove --sync "${AP_WINDOW[$name]}" "$x" 0 2>/dev/null || xdotool windowmove "${AP_WINDOW[$name]}" "$x" 0
  ap_use "$name"
}

ap_stop() {
  kill "${AP_PID[$1]}"
  e2e_wait_exit "${AP_PID[$1]}" 30
}

ap_use() { AP_CURRENT="$1"; }

ap_log() { echo "${AP_LOG[$1]}"; }

ap_last_view() { grep '^view ' "${AP_LOG[$AP_CURRENT]}" 2>/dev/null | tail -n 1 | cut -c6-; }

ap_view_is() { ap_last_view | jq -e "$1" >/dev/null 2>&1; }

ap_expect() {
  local seconds="$1" condition="$2" what="$3"
  e2e_poll "$seconds" ap_view_is "$condition" || e2e_fail "$AP_CURRENT: $what; the page shows: $(ap_last_view)"
}

ap_get() { ap_last_view | jq -r "$1"; }

ap_focus() {
  xdotool windowactivate --sync "${AP_WINDOW[$AP_CURRENT]}" 2>/dev/null || xdotool windowfocus --sync "${AP_WINDOW[$AP_CURRENT]}"
}

# The centre at jq path $1 in window pixels, "X Y", once the page reports it.
ap_point() {
  local point
  point="$(ap_last_view | jq -r "(.scale) as \$s | $1 | \"\(.[0] * \$s | floor) \(.[1] * \$s | floor)\"" 2>/dev/null)"
  [[ "$point" =~ ^-?[0-9]+\ -?[0-9]+$ ]] && echo "$point"
}

ap_height() {
  local height
  height="$(ap_get '.height * .scale | floor')"
  [[ "$height" =~ ^[0-9]+$ ]] && echo "$height"
}

ap_click() {
  local path="$1" x y height tries=0 before point
  ap_focus
  # Every reading is polled: the probe's view may change between two reads.
  point="$(e2e_poll 30 ap_point "$path")" || e2e_fail "$AP_CURRENT: the page shows no $path: $(ap_last_view)"
  read -r x y <<<"$point"
  height="$(e2e_poll 10 ap_height)" || e2e_fail "$AP_CURRENT: the page reports no height: $(ap_last_view)"
  # Rolls the wheel over the control's column until the control stands inside the window.
  while [ "$y" -lt 10 ] || [ "$y" -gt $((height - 10)) ]; do
    tries=$((tries + 1))
    [ "$tries" -le 40 ] || e2e_fail "$AP_CURRENT: could not scroll $path into view"
    before="$y"
    if [ "$y" -lt 10 ]; then
      xdotool mousemove --window "${AP_WINDOW[$AP_CURRENT]}" "$x" 40 click 4
    else
      xdotool mousemove --window "${AP_WINDOW[$AP_CURRENT]}" "$x" $((height - 40)) click 5
    fi
    ap_moved() {
      local moved
      moved="$(ap_point "$path")" && [ "${moved#* }" != "$before" ] && echo "$moved"
    }
    point="$(e2e_poll 10 ap_moved)" || e2e_fail "$AP_CURRENT: the wheel did not scroll towards $path"
    read -r x y <<<"$point"
  done
  xdotool mousemove --window "${AP_WINDOW[$AP_CURRENT]}" "$x" "$y" click 1
}

ap_click_until() {
  local seconds="$1" path="$2" condition="$3" what="$4" deadline=$((SECONDS + $1))
  ap_click "$path"
  until e2e_poll 5 ap_view_is "$condition"; do
    [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$AP_CURRENT: $what; the page shows: $(ap_last_view)"
    if ap_point "$path" >/dev/null; then ap_click "$path"; fi
  done
}

ap_type() {
  local field="$1" text="$2" attempt
  local same="$field.value == $(jq -n --arg t "$text" '$t')"
  local check="$same or $field.length == ${#text}"
  # A password field reports only its length, which another password can share.
  ap_view_is "$same" && return 0
  for attempt in 1 2 3; do
    ap_click "$field.at"
    e2e_poll 10 ap_view_is "$field.focused" || continue
    xdotool key ctrl+a BackSpace
    xdotool type --delay 20 "$text"
    # A busy page takes the keys late, and WebKit lets a later click overtake keys still queued:
    # typing again, or clicking on, before every key arrived would leave the field half typed.
    e2e_poll 30 ap_view_is "$check" && return 0
  done
  e2e_fail "$AP_CURRENT: the field $field did not take the typed text; the page shows: $(ap_last_view)"
}

ap_screenshot() { e2e_screenshot "$1" "${AP_WINDOW[$AP_CURRENT]}"; }
