#!/usr/bin/env bash
# `make run` on a first start: the account service is set up and prints the first
# administrator's name and one-time password; after the build's output they are printed
# again, just before the window opens, and no file (the service's log included) holds the
# password. A later start prints them no more. The service's log keeps the runs before, and
# a log grown past its bound is moved aside, also by the service's first lines, after which
# the start still finds its service listening. The build and the program are stand-ins here:
# the build prints many lines, the program says that its window opens.
source "$(dirname "$0")/lib.sh"

stand_in="$E2E_TMP/build"
mkdir -p "$stand_in/service"
ln -s "$E2E_ROOT/build/service/snapveil-account-service" "$stand_in/service/snapveil-account-service"
printf '#!/bin/sh\necho "The window opens."\n' >"$stand_in/snapveil"
printf '#!/bin/sh\nseq 1 300 | sed "s/^/Building step /"\n' >"$E2E_TMP/make"
chmod +x "$stand_in/snapveil" "$E2E_TMP/make"
data="$XDG_DATA_HOME/com.snapveil.desktop/account-service"
log="$XDG_DATA_HOME/com.snapveil.desktop/account-service.log"
url="$(sed -n 1p "$E2E_ROOT/build/page-account-service.env")"

# The service stops once the program has ended, and its keeper, which holds the programs' lock
# while it stops the service, ends a moment after it. The next start waits for both, so that it
# starts a service of its own without waiting for one to stop.
service_stopped() { ! pgrep -f -- "serve --data-dir $data " >/dev/null && flock -n "$data.programs" true; }
run_local() {
  BUILD_DIR="$stand_in" ACCOUNT_DATA="$data" ACCOUNT_PORT="${url##*:}" MAKE="$E2E_TMP/make" \
    bash "$E2E_ROOT/scripts/run-local" >"$E2E_ARTIFACTS/$1.out" 2>"$E2E_ARTIFACTS/$1.err" ||
    e2e_fail "make run failed"
  e2e_poll 60 service_stopped || e2e_fail "the service or its keeper still runs after the program ended"
}

run_local first
out="$E2E_ARTIFACTS/first.out"
password="$(sed -n 's/^One-time temporary password: //p' "$out" | head -n 1)"
[ -n "$password" ] || e2e_fail "the first start printed no one-time password: $(head -n 5 "$out")"
after_build="$(sed -n '/^Building step 300$/,$p' "$out")"
expected="$(printf '%s\n' "Building step 300" "" \
  "Sign in to Snapveil as the first administrator (you will be asked to choose a new password):" \
  "First administrator: admin" "One-time temporary password: $password" "" "The window opens.")"
[ "$after_build" = "$expected" ] || e2e_fail "after the build came: $after_build"
[ "$(sed -n '1,/^Building step 1$/p' "$out" | grep -cxF "One-time temporary password: $password")" = 1 ] ||
  e2e_fail "the service did not print the password once while it was set up"
e2e_pass "the first administrator's name and password stand right before the window opens"

grep -rqF "$password" "$XDG_DATA_HOME" "$E2E_TMP/build" && e2e_fail "a file holds the one-time password"
e2e_pass "no file holds the one-time password"

run_local second
grep -q "password" "$E2E_ARTIFACTS/second.out" && e2e_fail "a later start printed a password: $(cat "$E2E_ARTIFACTS/second.out")"
grep -qx "The window opens." "$E2E_ARTIFACTS/second.out" || e2e_fail "a later start did not open the window"
e2e_pass "a later start prints no password"

[ "$(grep -c '^Listening on ' "$log")" = 2 ] || e2e_fail "the service's log did not keep the first run: $(cat "$log")"
e2e_pass "the service's log keeps the run before"

# A log past its bound (4 MiB) is moved aside whole, and the next run begins a new one.
head -c $((4 * 1024 * 1024)) /dev/zero | tr '\0' '.' >>"$log"
echo >>"$log"
full="$(stat -c %s "$log")"
run_local third
[ "$(stat -c %s "$log.1")" = "$full" ] || e2e_fail "the full log was not moved to $log.1"
[ "$(grep -c '^Listening on ' "$log")" = 1 ] && [ "$(stat -c %s "$log")" -lt 4096 ] ||
  e2e_fail "the run after a full log did not begin a new one: $(head -c 2000 "$log")"
e2e_pass "a log past its bound is moved aside and a new one begun"

# A log just short of its bound is moved aside by the service's first lines, after the mark
# of this start: the launcher still finds that the service listens, in the new log.
rm -f "$log.1"
head -c $((4 * 1024 * 1024 - 30)) /dev/zero | tr '\0' '.' >"$log"
run_local fourth
grep -qx "The window opens." "$E2E_ARTIFACTS/fourth.out" || e2e_fail "the start after a nearly full log did not open the window"
[ ! -s "$E2E_ARTIFACTS/fourth.err" ] || e2e_fail "the start after a nearly full log complained: $(cat "$E2E_ARTIFACTS/fourth.err")"
grep -q '^Listening on ' "$log" && [ -s "$log.1" ] || e2e_fail "the service's first lines did not begin a new log"
e2e_pass "a start whose first lines move the log aside finds its service listening"
