#!/usr/bin/env bash
# The local account service of `make run` lives while any Snapveil of its data folder runs,
# however the programs were started, and a launcher that finds it gone starts it again. The
# launcher of `make run` (scripts/run-local, without a build, on a stand-in build folder
# holding the test builds of the program and of the account service) starts Snapveil while
# another program holds the service's port: the gate says that the service cannot be
# reached. With the port free again, the launcher run a second time hands over to the
# running copy and starts the service, and the running copy's gate finds it and opens the
# workspace; the service alone holds its lock. The service killed while Snapveil runs is
# started again by the next launcher run, whose program hands over; the service outlives that
# program. Two launchers started at once leave one program, and its service answers after the
# other program handed over and ended; a launcher whose program hands over brings an entry
# naming the bare program up to date. The service stops once the last program ends.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"
source "$E2E_ROOT/tests/e2e/settings_dialog_probe.sh"
source "$E2E_ROOT/tests/e2e/local_launcher.sh"

entry="$XDG_CONFIG_HOME/autostart/com.snapveil.desktop.desktop"

# --- the port held at the start, then free: the launcher again starts the service -----------
hold_port

write_gate_probe "$E2E_TMP/probe-first"
start_make_run "$E2E_TMP/probe-first"
expect_view 120 ".gate and .alert == \"$unreachable\"" "with its port held the gate did not say that the service cannot be reached"
[ -z "$(service_pid)" ] || e2e_fail "a service runs although its port is held"
kill "$port_holder"
wait "$port_holder" 2>/dev/null || true

launch_again port-free
[ "$(listening_count)" = 1 ] || e2e_fail "the launcher run again did not start the service: $(tail -n 5 "$service_log")"
expect_view 120 '.workspace and (.gate | not)' "the running copy's gate did not find the service started again"
one_program || e2e_fail "more than one program runs: $(programs)"
# A launcher takes the lock free for no service running: no other process, the log's writer
# neither, may hold it.
[ "$(lock_holders)" = "$(service_pid)" ] || e2e_fail "not the service alone holds its lock: $(lock_holders | xargs -r -I{} ps -o pid=,args= -p {})"
e2e_pass "the launcher run while Snapveil runs without its service starts it, and the gate finds it"

# --- the service killed while Snapveil runs ------------------------------------------------
killed="$(service_pid)"
[ -n "$killed" ] || e2e_fail "no service runs"
kill -KILL "$killed"
service_gone() { ! kill -0 "$killed" 2>/dev/null; }
e2e_poll 30 service_gone || e2e_fail "the killed service still runs"
launch_again after-kill
[ "$(listening_count)" = 2 ] || e2e_fail "the launcher did not start the killed service again: $(tail -n 5 "$service_log")"
answers || e2e_fail "the service started again does not answer"
one_program || e2e_fail "more than one program runs: $(programs)"
view_is '.workspace and (.gate | not)' || e2e_fail "the running copy left its workspace: $(tail -n 1 "$log")"
e2e_pass "a service killed while Snapveil runs is started again by the launcher, and outlives the program that handed over"

kill "$(programs)"
e2e_wait_exit "$make_run" 60
e2e_poll 60 none_left || e2e_fail "the service still runs after the last program ended: $(pids_of "$data")"
e2e_pass "the service stops once the last program ends"

# --- two launchers at once ---------------------------------------------------------------
write_gate_probe "$E2E_TMP/probe-both"
SNAPVEIL_TEST_PROBE="$E2E_TMP/probe-both" "$launcher" >"$E2E_ARTIFACTS/first.out" 2>"$E2E_ARTIFACTS/first.err" &
first=$!
SNAPVEIL_TEST_PROBE="$E2E_TMP/probe-both" "$launcher" >"$E2E_ARTIFACTS/second.out" 2>"$E2E_ARTIFACTS/second.err" &
second=$!
e2e_track "$first"
e2e_track "$second"
E2E_PROGRAM_ERRS+=("$E2E_ARTIFACTS/first.err" "$E2E_ARTIFACTS/second.err")
one_ended() { ! kill -0 "$first" 2>/dev/null || ! kill -0 "$second" 2>/dev/null; }
e2e_poll 120 one_ended || e2e_fail "both programs of two launchers started at once still run"
track_started
if kill -0 "$first" 2>/dev/null; then stays="$first" ended="$second"; else stays="$second" ended="$first"; fi
e2e_wait_exit "$ended" 10
[ "$E2E_EXIT_CODE" = 0 ] || e2e_fail "the program that handed over ended with $E2E_EXIT_CODE"
one_program && kill -0 "$stays" 2>/dev/null || e2e_fail "not one program stays: $(programs)"
[ -n "$(service_pid)" ] && answers || e2e_fail "the service does not answer once the program that handed over ended"
[ "$(listening_count)" = 3 ] || e2e_fail "two launchers at once did not start one service: $(tail -n 5 "$service_log")"
expect_view 120 '.workspace and (.gate | not)' "the program that stayed did not open the workspace"
answers || e2e_fail "the service stopped while its program runs"
e2e_pass "two launchers at once leave one program whose service answers, also after the other program handed over"

# --- a bare autostart entry, brought up to date by a launcher that hands over ---------------
mkdir -p "$(dirname "$entry")"
printf '[Desktop Entry]\nType=Application\nName=Snapveil\nExec="%s" --tray\n' "$stand_in/snapveil" >"$entry"
launch_again bare-entry --tray
grep -qxF "Exec=\"$launcher\" --tray" "$entry" || e2e_fail "a launcher that handed over left the entry as it was: $(cat "$entry")"
one_program || e2e_fail "more than one program runs: $(programs)"
e2e_pass "a launcher whose program hands over brings an entry naming the bare program up to date"

kill "$stays"
e2e_wait_exit "$stays" 60
e2e_poll 60 none_left || e2e_fail "the service still runs after the last program ended: $(pids_of "$data")"
e2e_pass "the service stops once the last program ends"
