#!/usr/bin/env bash
# Sign-in through the real account service, the real keyring and real typing: the gate is up
# at start; a wrong password shows the service's message; a new account's temporary password
# leads to the password change, then the terms, then the workspace; a restart opens the
# workspace from the session in the keyring; signing out brings the gate back and leaves no
# session in the keyring; an account suspended meanwhile is blocked at the next start (its
# still valid session reads the status: the gate is up with the suspension message, and after
# signing out, signing in again says that it is suspended).
# Screenshots of the gate's views and of the ordinary dialog land in the artifacts.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"
probe="$E2E_TMP/probe"
log="$probe/main.log"
mkdir -p "$probe"
cp "$E2E_ROOT/tests/e2e/account_gate_probe.js" "$probe/main.js"
export SNAPVEIL_TEST_PROBE="$probe"
shots="${E2E_SCREENSHOTS:-$E2E_ARTIFACTS}"
mkdir -p "$shots"

view_is() { tail -n 1 "$log" 2>/dev/null | jq -e "$1" >/dev/null 2>&1; }
expect_view() {
  local seconds="$1" condition="$2" what="$3"
  e2e_poll "$seconds" view_is "$condition" || e2e_fail "$what; the page shows: $(tail -n 1 "$log" 2>/dev/null)"
}
# A real left click on the centre that the jq path of the last view gives (CSS pixels).
click() {
  local x="" y="" attempt
  for attempt in $(seq 50); do
    read -r x y <<<"$(tail -n 1 "$log" | jq -r "(.scale) as \$s | $1 | \"\(.[0] * \$s | floor) \(.[1] * \$s | floor)\"" 2>/dev/null)" || true
    [ -n "$x" ] && break
    sleep 0.1
  done
  [ -n "$x" ] || e2e_fail "the page shows no $1: $(tail -n 1 "$log")"
  xdotool mousemove --window "$main" "$x" "$y" click 1
}
# Types TEXT into the field at jq path FIELD (real keys), until the page holds all of it.
type_into() {
  local field="$1" text="$2" attempt
  local check="$field.value == $(jq -n --arg t "$text" '$t') or $field.length == ${#text}"
  for attempt in 1 2 3 4 5; do
    click "$field.at"
    e2e_poll 3 view_is "$field.focused" || continue
    xdotool key ctrl+a BackSpace
    xdotool type --delay 40 "$text"
    e2e_poll 5 view_is "$check" && return 0
  done
  e2e_fail "the field $field did not take the typed text; the page shows: $(tail -n 1 "$log")"
}
main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Snapveil$' 2>/dev/null); do
    [ "$(e2e_window_size "$id" | cut -dx -f1)" -ge 900 ] && { echo "$id"; return 0; }
  done
  return 1
}
start_program() {
  : >"$log"
  e2e_start_snapveil
  e2e_poll 120 main_window >/dev/null || e2e_fail "the main window did not show"
  main="$(main_window)"
}
stop_program() {
  kill "$SNAPVEIL_PID"
  e2e_wait_exit "$SNAPVEIL_PID" 30
}
# A screenshot of the main window once the web view has painted the view the probe reported
# (a view that is painted has far more colours than the bare window background).
painted() { e2e_screenshot "$1" "$main" && [ "$(convert "$1" -format %k info:)" -gt 200 ]; }
shot() { e2e_poll 30 painted "$shots/$1.png" || e2e_fail "the view for $1 was never painted"; }
sign_in() {
  type_into .name "$1"
  type_into .password "$2"
  xdotool key Return
}

e2e_start_window_manager
e2e_account_service_start
temporary="$(e2e_create_account newbie)"
[ -n "$temporary" ] || e2e_fail "the account service created no account"
chosen="Correct-Horse-Battery-7"

# --- the gate at start, a wrong password ----------------------------------------------
start_program
expect_view 60 '.gate and .title == "Sign in to Snapveil" and .signIn != null and (.workspace | not)' \
  "the sign-in gate did not show"
shot gate-sign-in
sign_in newbie "not-the-password"
expect_view 60 '.alert == "Invalid login credentials" and .signIn != null and (.workspace | not)' \
  "a wrong password did not show the service's message"
e2e_pass "the gate is up at start; a wrong password shows the service's message"

# --- temporary password, terms, workspace ---------------------------------------------
type_into .password "$temporary"
xdotool key Return
expect_view 60 '.gate and .title == "Change temporary password" and .temporary != null' \
  "the temporary password did not lead to the password change"
shot gate-change-password
type_into .temporary "$temporary"
type_into .newPassword "$chosen"
type_into .confirm "$chosen"
xdotool key Return
expect_view 60 '.gate and .title == "Review the Terms & Conditions" and .terms != null' \
  "the password change did not lead to the terms"
shot gate-terms
click .terms
expect_view 10 '.accept != null' "ticking the terms did not enable Accept and continue"
click .accept
expect_view 60 '.workspace and (.gate | not) and .title == null' "accepting the terms did not open the workspace"
[ "$(e2e_keyring_session_count)" -ge 2 ] || e2e_fail "the keyring holds no session after signing in"
e2e_pass "a temporary password leads to the password change, the terms and the workspace"

# --- restart: restored from the keyring; the ordinary dialog; sign-out ----------------
stop_program
start_program
expect_view 60 '.workspace and (.gate | not)' "a restart did not open the workspace from the stored session"
e2e_pass "a restart opens the workspace without signing in"
click .account
expect_view 30 '.title == "Your Snapveil account" and (.gate | not) and .signOut != null' \
  "the account button did not open the account dialog"
shot account-dialog
click .signOut
expect_view 60 '.gate and .title == "Sign in to Snapveil" and .signIn != null and (.workspace | not)' \
  "signing out did not bring the gate back"
[ "$(e2e_keyring_session_count)" -eq 0 ] || e2e_fail "the keyring still holds a session after signing out"
e2e_pass "signing out brings the gate back and leaves no session in the keyring"

# --- suspended meanwhile: blocked at the next start -----------------------------------
sign_in newbie "$chosen"
expect_view 60 '.workspace and (.gate | not)' "signing in again did not open the workspace"
stop_program
e2e_set_account_status newbie suspended
start_program
expect_view 60 '.gate and .alert == "This Snapveil account is suspended. Contact the Global Admin." and .signOut != null and (.workspace | not)' \
  "a suspended account was not stopped at the gate with the suspension message"
shot gate-suspended
click .signOut
expect_view 60 '.gate and .signIn != null and (.workspace | not)' "signing out of a suspended account did not show the sign-in form"
sign_in newbie "$chosen"
expect_view 60 '.gate and .alert == "This Snapveil account is suspended. Contact the Global Admin." and (.workspace | not)' \
  "signing in as a suspended account did not say so"
e2e_pass "an account suspended meanwhile is blocked at the next start with the suspension message"
