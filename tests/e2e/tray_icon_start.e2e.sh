#!/usr/bin/env bash
# A start beside an XEmbed notification area that sizes each icon before it maps it, as trayer
# does: the program asks to dock one icon window, named with the icon's class, and GTK reports
# nothing on the program's standard error (the harness fails the test on a GTK critical). The
# tray's menu then ends the program; its opening also shows that the program handled the map.
source "$(dirname "$0")/lib.sh"
tray="$E2E_ARTIFACTS/tray.out"
python3 "$E2E_ROOT/tests/e2e/xembed_tray_host.py" >"$tray" 2>"$E2E_ARTIFACTS/tray.err" &
e2e_track $!
e2e_poll 30 e2e_has_line '^ready$' "$tray" || e2e_fail "the notification area did not start"

e2e_start_snapveil
window=""
main_shown() { window="$(e2e_main_window)"; }
e2e_poll 120 main_shown || e2e_fail "the main window did not show"
e2e_poll 60 e2e_has_line '^mapped ' "$tray" || e2e_fail "the program asked for no tray icon"
icon_cell() { echo "212 12"; } # the middle of the tray's 24x24 cell at 200,0
e2e_open_icon_menu icon_cell "$window"
xdotool key Up Return
e2e_wait_exit "$SNAPVEIL_PID" 60
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit Snapveil ended with $E2E_EXIT_CODE"

docks="$(grep '^dock ' "$tray")"
[ "$(grep -c . <<<"$docks")" -eq 1 ] || e2e_fail "the program asked to dock more than one icon window: $docks"
[ "${docks##* }" = snapveil-tray ] || e2e_fail "the icon's window is not named snapveil-tray: $docks"
e2e_pass "one icon window, named snapveil-tray, docked and mapped without a GTK critical; its menu ends the program"
