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

# The menu's last item: Up from no selection selects it.
e2e_open_tray_menu "$window"
xdotool key Up Return
e2e_wait_exit "$SNAPVEIL_PID" 60
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit Snapveil ended with $E2E_EXIT_CODE"
e2e_pass "Exit Snapveil from the tray menu ends the process with 0"
