#!/usr/bin/env bash
# The global capture shortcut on X11: a combination another client holds is reported to
# the page ("Could not register ..."); one that is free is grabbed by the program and let
# go again when the program ends after its main window closed with close-to-tray off; one
# that the X server handles itself is reported as not registered.
# Reads the events sent to the page through the test-only SNAPVEIL_E2E_EVENT_LOG.
source "$(dirname "$0")/lib.sh"
grab="$E2E_ROOT/tests/e2e/x11_key_grab.py"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"
settings="$XDG_CONFIG_HOME/com.snapveil.desktop/desktop-settings.json"
e2e_start_tray_host

# 1. Another client holds Ctrl+Shift+F10.
python3 "$grab" hold ctrl+shift F10 >"$E2E_ARTIFACTS/holder.out" &
holder=$!
e2e_track "$holder"
holder_ready() { grep -q held "$E2E_ARTIFACTS/holder.out"; }
e2e_poll 30 holder_ready || e2e_fail "the other client could not grab Ctrl+Shift+F10"
e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
refused() {
  grep -F 'main snapveil:lifecycle-updated ' "$SNAPVEIL_E2E_EVENT_LOG" 2>/dev/null |
    grep -F '"shortcutStatus":{"shortcut":"Ctrl+Shift+F10","registered":false,"error":"Could not register Ctrl+Shift+F10 (it may already be in use by the desktop or another app): HotKey already registered: ' >/dev/null
}
e2e_poll 60 refused || e2e_fail "the page was not told that Ctrl+Shift+F10 is held elsewhere"
e2e_pass "a shortcut held by another client reaches the page as 'Could not register'"
kill "$SNAPVEIL_PID"
e2e_wait_exit "$SNAPVEIL_PID"
kill "$holder"
e2e_wait_exit "$holder"

# 2. Free combination, close to tray off: the program grabs it, ends with 0 on close, lets go.
mkdir -p "$(dirname "$settings")"
printf '{"captureHotkey":"ctrl+alt+k","closeToTray":false,"minimizeToTray":false,"launchAtStartup":false}' >"$settings"
: >"$SNAPVEIL_E2E_EVENT_LOG"
e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"
e2e_expect_shortcut_held Ctrl+Alt+K
e2e_pass "the stored shortcut is grabbed on the root window"
python3 "$grab" close "$window"
e2e_wait_exit "$SNAPVEIL_PID" 60
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "closing with close-to-tray off ended with $E2E_EXIT_CODE"
python3 "$grab" held ctrl+alt k && e2e_fail "Ctrl+Alt+K is still grabbed after the program ended"
e2e_pass "close with close-to-tray off ends with 0 and releases the grab"

# 3. A stored combination that the X server handles itself (Ctrl+Alt+F9 switches virtual
#    terminals) would be grabbed without error yet never arrive: the page is told instead.
printf '{"captureHotkey":"Ctrl+Alt+F9","closeToTray":true,"minimizeToTray":false,"launchAtStartup":false}' >"$settings"
: >"$SNAPVEIL_E2E_EVENT_LOG"
e2e_start_snapveil
server_keeps_it() {
  grep -F 'main snapveil:lifecycle-updated ' "$SNAPVEIL_E2E_EVENT_LOG" 2>/dev/null |
    grep -F '"shortcutStatus":{"shortcut":"Ctrl+Alt+F9","registered":false,"error":"Could not register Ctrl+Alt+F9 (it may already be in use by the desktop or another app): The X server handles Ctrl+Alt+F9 itself and passes it to no application."}' >/dev/null
}
e2e_poll 60 server_keeps_it || e2e_fail "the page was not told that the X server keeps Ctrl+Alt+F9: $(cat "$SNAPVEIL_E2E_EVENT_LOG")"
python3 "$grab" held ctrl+alt F9 && e2e_fail "Ctrl+Alt+F9 is grabbed although it can never arrive"
e2e_pass "a combination the X server handles itself is reported as not registered"
