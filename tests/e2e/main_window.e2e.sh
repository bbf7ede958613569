#!/usr/bin/env bash
# A normal start: one window "Snapveil", 1240x900, showing the page served from the packaged assets.
source "$(dirname "$0")/lib.sh"

e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"
size="$(e2e_window_size "$window")"
[ "$size" = "1240x900" ] || e2e_fail "main window is $size, expected 1240x900"
[ "$(xdotool search --onlyvisible --name '.' 2>/dev/null | xargs -r -n1 xdotool getwindowname | grep -c '^Snapveil$')" -eq 1 ] ||
  e2e_fail "expected exactly one window titled Snapveil"
e2e_pass "main window 1240x900"

# The page's stylesheet (served from the packaged table, like the document that names it)
# paints the window; an empty web view stays pure white.
page_drawn() {
  e2e_screenshot "$E2E_ARTIFACTS/main.png" "$window"
  [ "$(e2e_pixel "$E2E_ARTIFACTS/main.png" 4 896)" != "255,255,255" ]
}
e2e_poll 120 page_drawn || e2e_fail "the page did not render"
e2e_pass "page rendered from the packaged assets"

[ -d "$XDG_CONFIG_HOME/com.snapveil.desktop" ] || e2e_fail "the settings folder was not created during setup"
e2e_pass "settings folder created"
