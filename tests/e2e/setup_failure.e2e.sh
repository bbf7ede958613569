#!/usr/bin/env bash
# A settings folder that cannot be created ends start-up with exit code 101 and the setup message.
source "$(dirname "$0")/lib.sh"

touch "$E2E_TMP/not-a-folder"
XDG_CONFIG_HOME="$E2E_TMP/not-a-folder/config" \
  e2e_run_snapveil "$E2E_ARTIFACTS/snapveil.out" "$E2E_ARTIFACTS/snapveil.err"
[ "$E2E_EXIT_CODE" -eq 101 ] || e2e_fail "start-up ended with $E2E_EXIT_CODE, expected 101"
expected="Failed to setup app: error encountered during setup hook: Could not create Snapveil settings directory."
grep -qxF "$expected" "$E2E_ARTIFACTS/snapveil.err" || e2e_fail "standard error lacks: $expected"
e2e_pass "exit 101 with \"$expected\""
