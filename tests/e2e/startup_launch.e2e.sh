#!/usr/bin/env bash
# Launch at startup starts what `make run` starts. The program runs as `make run` starts it
# (scripts/run-local, without a build, on a stand-in build folder holding the test builds of
# the program and of the account service), signed in from the keyring. Launch at startup is
# switched on in the settings dialog: the autostart entry names the launcher of `make run`
# with --tray. "Exit Snapveil" ends the program and its service. Then the entry is launched
# as the desktop session does at sign-in (GLib reads its Exec by the Desktop Entry rules):
# the service starts again (its log keeps the first run), the program starts hidden, and the
# sign-in restores to the workspace. An entry naming the bare program is brought up to date
# by a start through the launcher; the launcher run again while that copy runs in the tray
# starts no second service and shows the running copy's window. With the service's port held
# by another program, the entry still starts the program, whose gate says that the service
# cannot be reached, and the service's log says why. Last, the program started while its service is down
# says that the service cannot be reached, keeps the stored session, and opens the
# workspace once the service is back.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"
source "$E2E_ROOT/tests/e2e/settings_dialog_probe.sh"
source "$E2E_ROOT/tests/e2e/local_launcher.sh"

shots="${E2E_SCREENSHOTS:-$E2E_ARTIFACTS}"
mkdir -p "$shots"
entry="$XDG_CONFIG_HOME/autostart/com.snapveil.desktop.desktop"

# The main page: the account gate and its alert, the workspace, and the settings dialog's
# controls (centres in CSS pixels, for real clicks).
write_probe() {
  mkdir -p "$1"
  e2e_probe_script "$1/main.js" <<'JS'
const startup_switch = () => {
  for (const toggle of document.querySelectorAll(".lifecycle-toggle")) {
    if (toggle.querySelector("strong")?.textContent !== "Launch Snapveil in tray at desktop session startup") continue;
    const box = toggle.querySelector('input[type="checkbox"]');
    return { checked: box.checked, disabled: box.disabled, at: centre(box) };
  }
  return null;
};
report_changes(() => ({
  scale: window.devicePixelRatio,
  workspace: Boolean(document.querySelector("main#home")),
  gate: Boolean(document.querySelector(".account-gate-dialog")),
  alert: alert_text(".account-dialog [role=alert]"),
  openSettings: centre(document.querySelector('button[aria-label="Open integrations settings"]')),
  dialog: Boolean(document.querySelector(".integrations-settings")),
  startup: startup_switch(),
  exit: centre(document.querySelector(".lifecycle-exit-row button")),
}));
JS
  log="$1/main.log"
}

# The program that the autostart entry started (not the launcher, which names it too).
launched_program() { pgrep -fx -- "$(as_pattern "$stand_in/snapveil") --tray" || true; }

e2e_start_window_manager
sessions="$(e2e_keyring_session_count)"

# --- as `make run` starts them ---------------------------------------------------------
write_probe "$E2E_TMP/probe-make-run"
start_make_run "$E2E_TMP/probe-make-run"
expect_view 120 '.workspace and (.gate | not)' "make run did not open the workspace from the stored session"

expect_view 30 '.openSettings != null' "the settings button never showed"
click .openSettings
expect_view 30 '.dialog and .startup.disabled == false' "the dialog did not open with launch at startup available"
click .startup.at
expect_view 30 '.startup.checked' "launch at startup did not switch on"
grep -qxF "Exec=\"$stand_in/snapveil-launcher\" --tray" "$entry" ||
  e2e_fail "the autostart entry does not start the launcher of make run: $(grep '^Exec=' "$entry")"
e2e_pass "launch at startup names the launcher of make run in the autostart entry"

click .exit
e2e_wait_exit "$make_run" 60
[ "$E2E_EXIT_CODE" = 0 ] || e2e_fail "make run ended with $E2E_EXIT_CODE"
e2e_poll 60 none_left || e2e_fail "the program or its service still runs after Exit: $(pids_of "$stand_in") $(pids_of "$data")"
e2e_pass "Exit ends the program and its service"

# --- the autostart entry, launched as the desktop session does at sign-in ---------------
write_probe "$E2E_TMP/probe-sign-in"
SNAPVEIL_TEST_PROBE="$E2E_TMP/probe-sign-in" gio launch "$entry" \
  >"$E2E_ARTIFACTS/launched.out" 2>"$E2E_ARTIFACTS/launched.err" ||
  e2e_fail "gio could not launch the autostart entry: $(cat "$E2E_ARTIFACTS/launched.err")"
program_started() { [ -n "$(launched_program)" ]; }
e2e_poll 60 program_started || e2e_fail "the autostart entry started no program: $(cat "$E2E_ARTIFACTS/launched.err")"
track_started
expect_view 120 '.workspace and (.gate | not)' "the sign-in did not restore to the workspace after the autostart start"
[ "$(listening_count)" = 2 ] || e2e_fail "the service did not start again with its log kept: $(cat "$service_log")"
e2e_main_window >/dev/null && e2e_fail "the main window shows although the autostart entry starts it with --tray"
e2e_pass "the autostart entry starts the service and the program hidden; the sign-in restores to the workspace"

kill "$(launched_program)"
e2e_poll 60 none_left || e2e_fail "the service still runs after the program ended: $(pids_of "$data")"
e2e_pass "the service started at sign-in stops when the program ends"

# --- the launcher again while Snapveil runs ------------------------------------------------
# An entry that an earlier build wrote names the bare program; a start through the launcher
# while launch at startup is on brings it up to date.
printf '[Desktop Entry]\nType=Application\nName=Snapveil\nExec="%s" --tray\n' "$stand_in/snapveil" >"$entry"
write_probe "$E2E_TMP/probe-tray"
SNAPVEIL_TEST_PROBE="$E2E_TMP/probe-tray" "$stand_in/snapveil-launcher" --tray \
  >"$E2E_ARTIFACTS/tray-launcher.out" 2>"$E2E_ARTIFACTS/tray-launcher.err" &
tray_launcher=$!
e2e_track "$tray_launcher"
E2E_PROGRAM_ERRS+=("$E2E_ARTIFACTS/tray-launcher.err")
e2e_poll 60 program_started || e2e_fail "the launcher started no program: $(cat "$E2E_ARTIFACTS/tray-launcher.err")"
track_started
expect_view 120 '.workspace and (.gate | not)' "the sign-in did not restore to the workspace after the launcher's start"
entry_names_launcher() { grep -qxF "Exec=\"$stand_in/snapveil-launcher\" --tray" "$entry"; }
e2e_poll 30 entry_names_launcher || e2e_fail "the start through the launcher left the entry as it was: $(cat "$entry")"
e2e_pass "a start through the launcher brings an entry naming the bare program up to date"

listening_before="$(listening_count)"
E2E_PROGRAM_ERRS+=("$E2E_ARTIFACTS/again.err")
launched_again=0
timeout 120 "$stand_in/snapveil-launcher" >"$E2E_ARTIFACTS/again.out" 2>"$E2E_ARTIFACTS/again.err" ||
  launched_again=$?
[ "$launched_again" = 0 ] || e2e_fail "the launcher run again ended with $launched_again: $(cat "$E2E_ARTIFACTS/again.err")"
e2e_poll 60 e2e_main_window >/dev/null || e2e_fail "the launcher run again did not show the running copy's window"
[ "$(listening_count)" = "$listening_before" ] || e2e_fail "the launcher run again started another service"
kill -0 "$tray_launcher" 2>/dev/null || e2e_fail "the running copy's launcher ended"
e2e_pass "the launcher run while Snapveil runs hands over to the running copy, which shows its window"

kill "$(launched_program)"
e2e_wait_exit "$tray_launcher" 60
e2e_poll 60 none_left || e2e_fail "the service still runs after the program ended: $(pids_of "$data")"

# --- the service's port held by another program at sign-in -----------------------------------
hold_port
write_probe "$E2E_TMP/probe-port-held"
SNAPVEIL_TEST_PROBE="$E2E_TMP/probe-port-held" gio launch "$entry" \
  >"$E2E_ARTIFACTS/port-held.out" 2>"$E2E_ARTIFACTS/port-held.err" ||
  e2e_fail "gio could not launch the autostart entry: $(cat "$E2E_ARTIFACTS/port-held.err")"
e2e_poll 60 program_started || e2e_fail "with its port held the autostart entry started no program"
track_started
expect_view 120 ".gate and .alert == \"$unreachable\"" "with its port held the page did not say that the service cannot be reached"
grep -q "^The account service did not start (is port $port in use" "$service_log" ||
  e2e_fail "the launcher's message is not in the service's log: $(tail -n 5 "$service_log")"
e2e_pass "with its port held by another program the program starts, its gate says the service cannot be reached, and the log says why"
kill "$(launched_program)"
kill "$port_holder"
e2e_poll 60 none_left || e2e_fail "the launcher or its program still runs: $(pids_of "$stand_in")"

# --- the service down at start, and back --------------------------------------------------
write_probe "$E2E_TMP/probe-down"
SNAPVEIL_TEST_PROBE="$E2E_TMP/probe-down" e2e_start_snapveil
expect_view 120 ".gate and .alert == \"$unreachable\"" "the page did not say that the service cannot be reached"
[ "$(e2e_keyring_session_count)" = "$sessions" ] || e2e_fail "the keyring lost the session while the service was down"
e2e_poll_for main 30 e2e_main_window && e2e_screenshot "$shots/service-unreachable.png" "$main"
"$E2E_ACCOUNT_BIN" serve --data-dir "$data" --listen 127.0.0.1 --port "$port" \
  >"$E2E_ARTIFACTS/service-back.out" 2>"$E2E_ARTIFACTS/service-back.err" &
e2e_track $!
expect_view 120 '.workspace and (.gate | not)' "the workspace did not open once the service was back"
e2e_pass "with the service down the page says it cannot be reached, and the session survives its return"
