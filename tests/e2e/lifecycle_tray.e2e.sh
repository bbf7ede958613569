#!/usr/bin/env bash
# Close to tray and the tray menu: closing the main window hides it while the process
# lives on; "Exit Snapveil" from the tray menu (trayer as the tray host) ends it with 0.
source "$(dirname "$0")/lib.sh"
grab="$E2E_ROOT/tests/e2e/x11_key_grab.py"
e2e_start_tray_host
e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"

python3 "$grab" close "$window"
# The tray icon's own window carries the application name too, so the main window is followed by id.
main_hidden() { ! xwininfo -id "$window" | grep -q IsViewable; }
e2e_poll 30 main_hidden || e2e_fail "the main window is still shown after its close"
kill -0 "$SNAPVEIL_PID" || e2e_fail "the process ended although close to tray is on"
e2e_pass "close with close-to-tray on hides the window and the process lives on"

# The icon is the only client of trayer's panel: right-click its middle, then take the
# menu's last item (Up from no selection selects it) with the keyboard.
panel="$(xdotool search --name '^panel$' | head -n 1)"
[ -n "$panel" ] || e2e_fail "trayer's panel window not found"
icon_embedded() { xwininfo -tree -id "$panel" | grep -qE '^ +0x[0-9a-f]+ .*: \(.*\) +[1-9][0-9]*x[1-9][0-9]*\+'; }
e2e_poll 30 icon_embedded || e2e_fail "no tray icon was embedded in trayer"
# With the main window hidden, the only shown window of the program's own class is the menu.
menu_open() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^snapveil$' 2>/dev/null); do
    [ "$w" != "$window" ] && return 0
  done
  return 1
}
# A click that lands while the icon is still being laid out is lost: click again until the menu shows.
right_click_icon() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$panel" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  e2e_poll 5 menu_open
}
e2e_poll 60 right_click_icon || e2e_fail "the tray menu did not open"
xdotool key Up Return
e2e_wait_exit "$SNAPVEIL_PID" 60
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit Snapveil ended with $E2E_EXIT_CODE"
e2e_pass "Exit Snapveil from the tray menu ends the process with 0"
