#!/usr/bin/env bash
# The local account service of `make run` neither keeps a later start waiting without bound
# or word nor outlives its keeper. Snapveil runs as `make run` starts it (see
# local_service_lifetime.e2e.sh), with a drain limit of 2 s: a keeper gives its service 7 s
# after TERM, a launcher waits at most 12 s.
# - The service frozen (SIGSTOP) while Snapveil runs, and Snapveil ended: the launcher run
#   while the keeper stops the service says what it waits for, in the terminal and in the
#   service's log; the keeper ends the service with SIGKILL, and the launcher then starts a
#   new service and Snapveil, whose gate finds it.
# - The keeper frozen as well: the launcher waits 12 s, says so and starts Snapveil alone;
#   once the keeper goes on, the next launcher starts the service, and the running copy's gate
#   finds it.
# - The keeper killed with SIGKILL: its service stops in order, the next launcher starts a
#   new one with its keeper, and that one stops once the last program ends.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"
source "$E2E_ROOT/tests/e2e/settings_dialog_probe.sh"
export LOCAL_ACCOUNT_DRAIN_SECONDS=2
source "$E2E_ROOT/tests/e2e/local_launcher.sh"

waits="Snapveil waits for the account service of $data to stop (at most 12 s): the last Snapveil that used it has ended."
gave_up="The account service of $data did not stop within 12 s; Snapveil starts without it (start Snapveil again later to start the service)."
killed="The account service did not stop within 7 s of TERM; its keeper ends it with SIGKILL."

# The keeper is the service's parent (its log writer carries the same command line).
keeper_pid() { ps -o ppid= -p "$(service_pid)" | tr -d ' '; }
kept() { grep -q keep-local-service "/proc/$(keeper_pid)/cmdline" 2>/dev/null; }
# A keeper that stops its service holds the programs' lock alone.
keeper_stopping() { ! flock -s -n "$data.programs" true; }
# A process that ended, reaped or not (the one that reaps a killed keeper's service may not).
gone() { [[ "$(cat "/proc/$1/stat" 2>/dev/null)" =~ ^$|\)\ Z\  ]]; }
said() { grep -qxF -- "$1" "$2"; }

# Ends the one program, freezes its service, and waits until the keeper stops that service.
end_with_service_frozen() {
  frozen="$(service_pid)"
  [ -n "$frozen" ] || e2e_fail "no service runs"
  kill -STOP "$frozen"
  kill "$(programs)"
  e2e_wait_exit "$1" 60
  e2e_poll 30 keeper_stopping || e2e_fail "the keeper did not begin to stop the service"
}

# Runs the launcher in the background (sets started), as a start once Snapveil has ended.
launch() {
  write_gate_probe "$E2E_TMP/probe-$1"
  E2E_PROGRAM_ERRS+=("$E2E_ARTIFACTS/$1.err")
  SNAPVEIL_TEST_PROBE="$E2E_TMP/probe-$1" "$launcher" >"$E2E_ARTIFACTS/$1.out" 2>"$E2E_ARTIFACTS/$1.err" &
  started=$!
  e2e_track "$started"
  err="$E2E_ARTIFACTS/$1.err"
}

write_gate_probe "$E2E_TMP/probe-first"
start_make_run "$E2E_TMP/probe-first"
expect_view 120 '.workspace and (.gate | not)' "the first start did not open the workspace"

# --- the service frozen, then Snapveil ended ----------------------------------------------
end_with_service_frozen "$make_run"
launch frozen-service
e2e_poll 30 said "$waits" "$err" || e2e_fail "the launcher did not say what it waits for: $(cat "$err")"
e2e_poll 30 said "$waits" "$service_log" || e2e_fail "the service's log does not say what the launcher waits for"
e2e_poll 60 gone "$frozen" || e2e_fail "the keeper did not end the frozen service"
said "$killed" "$service_log" || e2e_fail "the log does not say that the keeper ended the service: $(tail -n 5 "$service_log")"
e2e_poll 60 e2e_main_window >/dev/null || e2e_fail "the launcher started no program once the wait was over"
track_started
expect_view 120 '.workspace and (.gate | not)' "the program did not find a new service"
[ "$(listening_count)" = 2 ] && one_program || e2e_fail "not one new service and one program: $(programs)"
e2e_pass "a frozen service is ended 7 s after TERM, and the launcher says what it waits for, then starts both"

# --- the keeper frozen as well ------------------------------------------------------------
end_with_service_frozen "$started"
keeper="$(keeper_pid)"
kill -STOP "$keeper"
launch frozen-keeper
e2e_poll 60 said "$gave_up" "$err" || e2e_fail "the launcher did not give up its wait: $(cat "$err")"
e2e_poll 30 said "$gave_up" "$service_log" || e2e_fail "the service's log does not say that the launcher gave up its wait"
e2e_poll 60 e2e_main_window >/dev/null || e2e_fail "the launcher that gave up its wait started no program"
track_started
[ "$(listening_count)" = 2 ] && one_program || e2e_fail "not Snapveil alone: $(programs)"
kill -CONT "$keeper"
e2e_poll 60 gone "$frozen" || e2e_fail "the keeper that went on did not end the frozen service"
launch_again keeper-went-on
[ "$(listening_count)" = 3 ] || e2e_fail "the launcher did not start the service: $(tail -n 5 "$service_log")"
expect_view 120 '.workspace and (.gate | not)' "the running copy's gate did not find the service"
e2e_pass "a launcher waits no longer than 12 s, then starts Snapveil alone, and a later one starts the service"

# --- the keeper killed --------------------------------------------------------------------
keeper="$(keeper_pid)" service="$(service_pid)"
kill -KILL "$keeper"
e2e_poll 60 gone "$service" || e2e_fail "the service outlived its keeper"
grep -xF -A1 "Its parent (process $keeper) has ended: the service stops." "$service_log" |
  grep -q '^Stopping: no new connections' || e2e_fail "the service did not stop in order: $(tail -n 5 "$service_log")"
launch_again keeper-killed
[ "$(listening_count)" = 4 ] && kept && answers ||
  e2e_fail "the launcher did not start a new service with its keeper: $(tail -n 5 "$service_log")"
e2e_pass "the service stops in order when its keeper is killed, and the next launcher starts a new one"

kill "$(programs)"
e2e_wait_exit "$started" 60
e2e_poll 60 none_left || e2e_fail "the service still runs after the last program ended: $(pids_of "$data")"
e2e_pass "the new service stops once the last program ends"
