#!/usr/bin/env bash
# The settings dialog drives the real lifecycle: real clicks (xdotool, at places the page
# reports through the test probe) switch launch at startup on and off (the autostart
# entry appears, quoted for an executable path full of awkward characters, and goes),
# record a new capture shortcut, switch close to tray off and exit. Then the autostart
# entry itself is launched by GLib's Desktop Entry reader: the program starts hidden with
# --tray, grabs the stored shortcut (which opens the capture overlay), and the tray's
# "Settings" item shows the stored settings in the dialog.
source "$(dirname "$0")/lib.sh"
source "$E2E_ROOT/tests/e2e/settings_dialog_probe.sh"
grab="$E2E_ROOT/tests/e2e/x11_key_grab.py"
probe="$E2E_TMP/probe"
log="$probe/main.log"
mkdir -p "$probe"
e2e_probe_script "$probe/main.js" settings_dialog_probe.js
# The overlay says when it shows its frozen picture and has the keyboard focus.
e2e_probe_script "$probe/capture-overlay-0.js" <<'JS'
wait_for(() => {
  const picture = document.querySelector("canvas.capture-overlay-bg");
  return picture?.width > 0 && document.hasFocus();
}).then(() => report("ready"));
JS
export SNAPVEIL_TEST_PROBE="$probe"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"

# Run a copy of the program from a folder whose name needs every quoting rule of an Exec value.
# (A '%' is left out: GLib refuses an entry whose program path holds the "%%" the rules ask for.)
apps="$E2E_TMP/it's \"Snap\" \$veil \`x\` \\y"
mkdir -p "$apps"
cp "$SNAPVEIL_BIN" "$apps/snapveil"
SNAPVEIL_BIN="$apps/snapveil"
expected_exec="Exec=\"$E2E_TMP/it's "$'\\\\"Snap\\\\" \\\\$veil \\\\`x\\\\` \\\\\\\\y/snapveil" --tray'
entry="$XDG_CONFIG_HOME/autostart/com.snapveil.desktop.desktop"
settings="$XDG_CONFIG_HOME/com.snapveil.desktop/desktop-settings.json"
STARTUP='.switches["Launch Snapveil in tray at desktop session startup"]'
CLOSE_TO_TRAY='.switches["Keep running in system tray when closed"]'

held() { python3 "$grab" held "$@"; }
overlay_ready() { grep -qx ready "$probe/capture-overlay-0.log" 2>/dev/null; }
overlay_gone() { [ -z "$(e2e_visible_window 'Snapveil Screen Capture')" ]; }

e2e_start_window_manager
e2e_start_tray_host
e2e_start_snapveil
e2e_poll_for main 120 e2e_main_window || e2e_fail "the main window did not show"

# --- launch at startup, switched in the dialog ------------------------------------------
expect_view 60 '.openSettings != null' "the settings button never showed"
click .openSettings
expect_view 30 ".dialog and $STARTUP.disabled == false" "the dialog did not open with launch at startup available"
click "$STARTUP.at"
expect_view 30 "$STARTUP.checked" "launch at startup did not switch on"
[ -f "$entry" ] || e2e_fail "no autostart entry at $entry"
[ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || e2e_fail "the autostart entry does not start with its group: $(cat "$entry")"
grep -qxF -- "$expected_exec" "$entry" || e2e_fail "the autostart entry's Exec line is wrong: $(grep '^Exec=' "$entry")"
e2e_pass "switching launch at startup on writes the autostart entry, Exec quoted with --tray"
click "$STARTUP.at"
expect_view 30 "$STARTUP.checked == false" "launch at startup did not switch off"
[ -e "$entry" ] && e2e_fail "the autostart entry is still there after switching off"
e2e_pass "switching launch at startup off removes the autostart entry"
click "$STARTUP.at"
expect_view 30 "$STARTUP.checked" "launch at startup did not switch on again"

# --- a new shortcut and close to tray off, then exit from the dialog ---------------------
click .shortcut.at
expect_view 30 '.shortcut.focused and .shortcut.value == "Press a key combination…"' "the shortcut field is not listening"
xdotool key ctrl+shift+F9
expect_view 30 '.shortcut.value == "Ctrl+Shift+F9" and .status == "Capture shortcut registered: Ctrl+Shift+F9."' \
  "the recorded shortcut was not registered"
held ctrl+shift F9 || e2e_fail "Ctrl+Shift+F9 is not grabbed after the change"
held ctrl+shift F10 && e2e_fail "the previous shortcut Ctrl+Shift+F10 is still grabbed"
e2e_pass "a shortcut recorded in the dialog replaces the grabbed one"
click "$CLOSE_TO_TRAY.at"
expect_view 30 "$CLOSE_TO_TRAY.checked == false" "close to tray did not switch off"
stored='{"captureHotkey":"Ctrl+Shift+F9","closeToTray":false,"minimizeToTray":false,"launchAtStartup":true}'
[ "$(jq -c . "$settings")" = "$stored" ] || e2e_fail "desktop-settings.json holds $(cat "$settings")"
click .exit
e2e_wait_exit "$SNAPVEIL_PID" 60
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit Snapveil in the dialog ended with $E2E_EXIT_CODE"
held ctrl+shift F9 && e2e_fail "Ctrl+Shift+F9 is still grabbed after the exit"
e2e_pass "the settings are saved and Exit Snapveil in the dialog ends with 0, letting the shortcut go"

# --- the autostart entry, launched as a session would, restores everything ---------------
mv "$log" "$probe/first-run.log"
e2e_events_from_here
gio launch "$entry" >"$E2E_ARTIFACTS/launched.out" 2>"$E2E_ARTIFACTS/launched.err" ||
  e2e_fail "gio could not launch the autostart entry: $(cat "$E2E_ARTIFACTS/launched.err")"
launched_pid() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$SNAPVEIL_BIN" ] && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}
e2e_poll 30 launched_pid >/dev/null || e2e_fail "the autostart entry started no copy of the program"
relaunched="$(launched_pid)"
e2e_track "$relaunched"
[ "$(tr '\0' '\n' <"/proc/$relaunched/cmdline")" = "$SNAPVEIL_BIN"$'\n--tray' ] ||
  e2e_fail "the autostart entry ran: $(tr '\0' ' ' <"/proc/$relaunched/cmdline")"
e2e_pass "GLib reads the entry's Exec as the program's own path and --tray"

expect_view 120 '.openSettings != null' "the page did not load in the hidden window"
e2e_expect_shortcut_held Ctrl+Shift+F9
held ctrl+shift F10 && e2e_fail "the default shortcut was grabbed although Ctrl+Shift+F9 is stored"
e2e_main_window >/dev/null && e2e_fail "the main window shows although the program started with --tray"
xdotool key ctrl+shift+F9
e2e_poll 60 overlay_ready || e2e_fail "the stored shortcut did not open a focused capture overlay"
xdotool key Escape
e2e_poll 30 overlay_gone || e2e_fail "Escape left the capture overlay open"
e2e_main_window >/dev/null && e2e_fail "a cancelled capture showed the main window that was hidden before it"
e2e_pass "started with --tray: hidden, the stored shortcut is grabbed and opens the capture overlay"

e2e_open_tray_menu
xdotool key Down Down Down Return
e2e_poll 30 e2e_main_window >/dev/null || e2e_fail "the tray's Settings item did not show the main window"
expect_view 30 ".dialog and .shortcut.value == \"Ctrl+Shift+F9\" and ($CLOSE_TO_TRAY.checked | not) and $STARTUP.checked
  and (.note | startswith(\"Current shortcut: Ctrl + Shift + F9. Registered\"))" \
  "the settings dialog does not show the stored settings"
[ "$(jq -c . "$settings")" = "$stored" ] || e2e_fail "desktop-settings.json changed over the restart: $(cat "$settings")"
e2e_pass "the tray's Settings item opens the dialog with the stored settings"
