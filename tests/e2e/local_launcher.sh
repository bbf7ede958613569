# Helpers for tests of `make run`'s launcher with its local account service; source after
# lib.sh. The launcher runs on a stand-in build folder $stand_in holding the test builds of
# the program and of the account service; the service serves a copy of the tests' service
# with a signed-in account, its session in the keyring, whose folder $data then serves as
# the one `make run` set up, on $port (log: $service_log).
#   pids_of TEXT          the processes whose command line holds TEXT
#   track_started         tracks every process started from the stand-in build or on $data,
#                         all of them the test's own
#   none_left             none of those runs
#   listening_count       how many starts of the service said that it listens
#   hold_port             another program takes $port (sets port_holder)
#   start_make_run PROBE  runs `make run` (without a build) in the background with the probe
#                         folder PROBE (sets make_run, the program's pid once the launcher has
#                         started it) and waits for the main window (sets main, its id)
#   launcher              the launcher that `make run` writes; unreachable: the gate's words
#                         for a service that cannot be reached
#   write_gate_probe DIR  writes a probe of the main page into DIR that reports whether the
#                         workspace or the gate shows and the gate's alert (sets log)
#   service_pid           the service of $data; programs: the programs of the stand-in build;
#   lock_holders          the processes that hold the service's lock file ($data.lock) open;
#   one_program           just one of them runs; answers: the service answers on $port
#   launch_again NAME [ARGUMENTS...]  runs the launcher in the foreground, as a start by hand
#                         does while Snapveil runs: its program hands over to the running
#                         copy and ends with 0

stand_in="$E2E_TMP/build"
mkdir -p "$stand_in/service"
ln -s "$SNAPVEIL_BIN" "$stand_in/snapveil"
ln -s "$E2E_ACCOUNT_BIN" "$stand_in/service/snapveil-account-service"

e2e_account_service_start
e2e_store_signed_in_session e2e-user
e2e_account_service_stop
data="$E2E_ACCOUNT_DATA"
port="${E2E_ACCOUNT_URL##*:}"
service_log="$E2E_TMP/account-service.log"

as_pattern() { printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g'; }
pids_of() { pgrep -f -- "$(as_pattern "$1")" || true; }
track_started() {
  local pid
  for pid in $(pids_of "$stand_in") $(pids_of "$data"); do e2e_track "$pid"; done
}
none_left() { [ -z "$(pids_of "$stand_in")$(pids_of "$data")" ]; }
listening_count() { grep -c '^Listening on ' "$service_log" 2>/dev/null || true; }

hold_port() {
  python3 "$E2E_ROOT/tests/e2e/port_holder.py" "$port" >"$E2E_ARTIFACTS/port-holder.out" 2>"$E2E_ARTIFACTS/port-holder.err" &
  port_holder=$!
  e2e_track "$port_holder"
  holding() { grep -qs '^listening' "$E2E_ARTIFACTS/port-holder.out"; }
  e2e_poll 120 holding || e2e_fail "the other program did not take the port: $(cat "$E2E_ARTIFACTS/port-holder.err")"
}

start_make_run() {
  SNAPVEIL_TEST_PROBE="$1" BUILD_DIR="$stand_in" ACCOUNT_DATA="$data" ACCOUNT_PORT="$port" \
    MAKE=true bash "$E2E_ROOT/scripts/run-local" >"$E2E_ARTIFACTS/make-run.out" 2>"$E2E_ARTIFACTS/make-run.err" &
  make_run=$!
  e2e_track "$make_run"
  E2E_PROGRAM_ERRS+=("$E2E_ARTIFACTS/make-run.err")
  e2e_poll_for main 120 e2e_main_window || e2e_fail "make run showed no main window"
  track_started
}

launcher="$stand_in/snapveil-launcher"
unreachable="The Snapveil account service cannot be reached; Snapveil keeps your sign-in and tries again."

write_gate_probe() {
  mkdir -p "$1"
  e2e_probe_script "$1/main.js" <<'JS'
report_changes(() => ({
  workspace: Boolean(document.querySelector("main#home")),
  gate: Boolean(document.querySelector(".account-gate-dialog")),
  alert: alert_text(".account-dialog [role=alert]"),
}));
JS
  log="$1/main.log"
}

service_pid() { pgrep -f -- "serve --data-dir $(as_pattern "$data") " || true; }
lock_holders() {
  local fd
  for fd in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$data.lock" ] && echo "${fd#/proc/}"
  done | cut -d/ -f1 | sort -u
}
programs() { pgrep -fx -- "$(as_pattern "$stand_in/snapveil")( --tray)?" || true; }
one_program() { [ "$(programs | wc -l)" = 1 ]; }
answers() { curl -s -o /dev/null -m 10 "http://127.0.0.1:$port/auth/v1/user"; }

launch_again() {
  local name="$1" status=0
  shift
  E2E_PROGRAM_ERRS+=("$E2E_ARTIFACTS/$name.err")
  timeout 120 "$launcher" "$@" >"$E2E_ARTIFACTS/$name.out" 2>"$E2E_ARTIFACTS/$name.err" || status=$?
  track_started
  [ "$status" = 0 ] || e2e_fail "the launcher ($name) ended with $status: $(cat "$E2E_ARTIFACTS/$name.err")"
}
