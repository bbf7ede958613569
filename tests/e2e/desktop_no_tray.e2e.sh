#!/usr/bin/env bash
# A desktop without any notification area (openbox alone, like a stock GNOME session
# without tray or StatusNotifier host): the settings dialog says why the tray switches do
# nothing, closing the main window minimizes it (the process and the capture shortcut stay)
# and it can be restored. When a tray appears (trayer) the switches work again and a close
# hides the window in the tray; when that tray goes away, the hidden window comes back
# minimized.
source "$(dirname "$0")/lib.sh"
source "$E2E_ROOT/tests/e2e/settings_dialog_probe.sh"
grab="$E2E_ROOT/tests/e2e/x11_key_grab.py"
probe="$E2E_TMP/probe"
log="$probe/main.log"
mkdir -p "$probe"
e2e_probe_script "$probe/main.js" settings_dialog_probe.js
export SNAPVEIL_TEST_PROBE="$probe"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"
CLOSE_TO_TRAY='.switches["Keep running in system tray when closed"]'
MINIMIZE_TO_TRAY='.switches["Minimize to system tray"]'

wm_state() { xprop -id "$main" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
state_is() { [ "$(wm_state)" = "$1" ]; }
# Withdrawn: the window manager may also remove WM_STATE altogether.
withdrawn() { ! xwininfo -id "$main" | grep -q IsViewable && { [ -z "$(wm_state)" ] || state_is Withdrawn; }; }

e2e_start_window_manager
e2e_start_snapveil
e2e_poll_for main 120 e2e_main_window || e2e_fail "the main window did not show"

expect_view 60 '.openSettings != null' "the settings button never showed"
click .openSettings
expect_view 30 ".dialog and $CLOSE_TO_TRAY.disabled and $MINIMIZE_TO_TRAY.disabled and .trayReason != null" \
  "without a tray the dialog does not disable the tray switches with a reason"
e2e_pass "no tray: the dialog disables the tray switches and says why ($(tail -n 1 "$log" | jq -r .trayReason))"

python3 "$grab" close "$main"
e2e_poll 30 state_is Iconic || e2e_fail "closing without a tray did not minimize the window (WM_STATE $(wm_state))"
kill -0 "$SNAPVEIL_PID" || e2e_fail "the process ended on the close"
e2e_expect_shortcut_held Ctrl+Shift+F10
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowmap --sync "$main"
e2e_poll 30 state_is Normal || e2e_fail "the minimized window could not be restored (WM_STATE $(wm_state))"
e2e_pass "no tray: closing minimizes, the process and its shortcut stay, the window comes back"

e2e_start_tray_host
trayer_pid="${E2E_PIDS[-1]}"
expect_view 60 ".dialog and $CLOSE_TO_TRAY.disabled == false and $MINIMIZE_TO_TRAY.disabled == false and .trayReason == null" \
  "the switches did not come back when a tray appeared"
python3 "$grab" close "$main"
e2e_poll 30 withdrawn || e2e_fail "with a tray, closing did not hide the window (WM_STATE $(wm_state))"
e2e_pass "a tray that appears later takes the icon: the switches work and a close hides the window"

kill "$trayer_pid"
e2e_poll 30 state_is Iconic || e2e_fail "the hidden window did not come back when the tray went away (WM_STATE $(wm_state))"
e2e_pass "when the tray goes away, the hidden window comes back minimized"
