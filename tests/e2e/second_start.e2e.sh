#!/usr/bin/env bash
# --tray keeps the first copy's window hidden; later copies hand over and end with 0
# without a window of their own; a later copy without --tray shows the running copy's window.
source "$(dirname "$0")/lib.sh"

e2e_start_snapveil --tray
settings_ready() { [ -d "$XDG_CONFIG_HOME/com.snapveil.desktop" ] && xdotool search --name '^Snapveil$' >/dev/null 2>&1; }
e2e_poll 120 settings_ready || e2e_fail "the first copy did not finish its setup"
[ -z "$(e2e_visible_window Snapveil)" ] || e2e_fail "started with --tray, the main window is visible"
e2e_pass "--tray: main window created and hidden"

e2e_run_snapveil "$E2E_ARTIFACTS/second-tray.out" "$E2E_ARTIFACTS/second-tray.err" --tray
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "a second start with --tray ended with $E2E_EXIT_CODE"
[ -z "$(e2e_visible_window Snapveil)" ] || e2e_fail "a second start with --tray showed the window"
e2e_pass "second start with --tray hands over and ends with 0"

e2e_run_snapveil "$E2E_ARTIFACTS/second.out" "$E2E_ARTIFACTS/second.err"
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "a second start ended with $E2E_EXIT_CODE"
window="$(e2e_wait_for_window Snapveil)"
[ "$(xdotool search --onlyvisible --name '^Snapveil$' | wc -l)" -eq 1 ] || e2e_fail "a second start created a window of its own"
kill -0 "$SNAPVEIL_PID" || e2e_fail "the running copy ended"
e2e_pass "second start shows the running copy's window ($window) and ends with 0"
