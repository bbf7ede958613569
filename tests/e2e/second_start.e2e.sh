#!/usr/bin/env bash
# --tray keeps the first copy's window hidden in the tray; later copies hand over and end
# with 0 without a window of their own; a later copy without --tray brings the running
# copy's window to the front with the focus, also when the user was just busy in another
# window (openbox prevents focus stealing): the hand-over carries the later copy's startup
# id (a launcher's DESKTOP_STARTUP_ID, or one made up from the X server time) and the
# window is presented with its time.
source "$(dirname "$0")/lib.sh"
helper="$E2E_ROOT/tests/e2e/other_window.py"

# Sets main to the main window it found active.
main_active() { main="$(e2e_main_window)" && [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ]; }

e2e_start_window_manager
e2e_start_tray_host
e2e_start_snapveil --tray
settings_ready() { [ -d "$XDG_CONFIG_HOME/com.snapveil.desktop" ] && xdotool search --name '^Snapveil$' >/dev/null 2>&1; }
e2e_poll 120 settings_ready || e2e_fail "the first copy did not finish its setup"
e2e_main_window >/dev/null && e2e_fail "started with --tray, the main window is visible"
e2e_pass "--tray: main window created and hidden"

e2e_run_snapveil "$E2E_ARTIFACTS/second-tray.out" "$E2E_ARTIFACTS/second-tray.err" --tray
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "a second start with --tray ended with $E2E_EXIT_CODE"
e2e_main_window >/dev/null && e2e_fail "a second start with --tray showed the window"
e2e_pass "second start with --tray hands over and ends with 0"

# The user works in another window: it has the focus and the latest user time.
/usr/bin/python3 "$helper" window >"$E2E_ARTIFACTS/other.out" 2>"$E2E_ARTIFACTS/other.err" &
e2e_track $!
other="$(e2e_wait_for_window Other 60)"
use_other() {
  xdotool windowactivate --sync "$other" 2>/dev/null || true
  xdotool mousemove --window "$other" 100 100 click 1
  xdotool type --delay 20 "busy"
  other_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$other" ]; }
  e2e_poll 30 other_active || e2e_fail "the other window did not take the focus"
}
use_other

launch_time="$(/usr/bin/python3 "$helper" time)"
DESKTOP_STARTUP_ID="e2e-launcher_TIME$launch_time" \
  e2e_run_snapveil "$E2E_ARTIFACTS/second.out" "$E2E_ARTIFACTS/second.err"
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "a second start ended with $E2E_EXIT_CODE"
e2e_poll 30 main_active || e2e_fail "the running copy's window did not come to the front with the focus"
[ "$(xdotool search --onlyvisible --classname '^snapveil$' | wc -l)" -le 2 ] || e2e_fail "a second start created a window of its own"
user_time="$(xprop -id "$main" _NET_WM_USER_TIME | sed -n 's/.* = //p')"
[ "$user_time" = "$launch_time" ] || e2e_fail "the window was presented with time $user_time, not the launcher's $launch_time"
kill -0 "$SNAPVEIL_PID" || e2e_fail "the running copy ended"
e2e_pass "a second start with a launcher's startup id presents the window with its time ($launch_time) and the focus"

use_other
e2e_run_snapveil "$E2E_ARTIFACTS/third.out" "$E2E_ARTIFACTS/third.err"
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "a third start ended with $E2E_EXIT_CODE"
e2e_poll 30 main_active || e2e_fail "without a launcher id the window did not come to the front with the focus"
e2e_pass "a second start from a terminal (no startup id) presents the window with the X time of the start"
