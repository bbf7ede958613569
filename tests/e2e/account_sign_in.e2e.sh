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
source "$(dirname "$0")/account_pages_driver.sh"
shots="${E2E_SCREENSHOTS:-$E2E_ARTIFACTS}"
mkdir -p "$shots"

start_program() { ap_start main; }
stop_program() { ap_stop main; }
# A screenshot of the main window once the web view has painted the view the probe reported
# (a view that is painted has far more colours than the bare window background).
painted() { ap_screenshot "$1" && [ "$(convert "$1" -format %k info:)" -gt 200 ]; }
shot() { e2e_poll 30 painted "$shots/$1.png" || e2e_fail "the view for $1 was never painted"; }
sign_in() {
  ap_type '.fields["Username or email"]' "$1"
  ap_type '.fields.Password' "$2"
  xdotool key Return
}
terms='.fields["I have read and agree to the Snapveil Terms & Conditions."]'
sign_out='(.buttons["Sign Out"] // .buttons["Sign out"])'

e2e_start_window_manager
e2e_account_service_start
temporary="$(e2e_create_account newbie)"
[ -n "$temporary" ] || e2e_fail "the account service created no account"
chosen="Correct-Horse-Battery-7"

# --- the gate at start, a wrong password ----------------------------------------------
start_program
ap_expect 60 '.gate and .title == "Sign in to Snapveil" and .buttons["Sign In"] != null and (.workspace | not)' \
  "the sign-in gate did not show"
shot gate-sign-in
sign_in newbie "not-the-password"
ap_expect 60 '.accountAlert == "Invalid login credentials" and .buttons["Sign In"] != null and (.workspace | not)' \
  "a wrong password did not show the service's message"
e2e_pass "the gate is up at start; a wrong password shows the service's message"

# --- temporary password, terms, workspace ---------------------------------------------
ap_type '.fields.Password' "$temporary"
xdotool key Return
ap_expect 60 '.gate and .title == "Change temporary password" and .fields["Current temporary password"] != null' \
  "the temporary password did not lead to the password change"
shot gate-change-password
ap_type '.fields["Current temporary password"]' "$temporary"
ap_type '.fields["New password"]' "$chosen"
ap_type '.fields["Confirm new password"]' "$chosen"
xdotool key Return
ap_expect 60 '.gate and .title == "Review the Terms & Conditions" and '"$terms"' != null' \
  "the password change did not lead to the terms"
shot gate-terms
ap_click "$terms.at"
ap_expect 10 '.buttons["Accept and continue"] != null' "ticking the terms did not enable Accept and continue"
ap_click '.buttons["Accept and continue"]'
ap_expect 60 '.workspace and (.gate | not) and .title == null' "accepting the terms did not open the workspace"
[ "$(e2e_keyring_session_count)" -ge 2 ] || e2e_fail "the keyring holds no session after signing in"
e2e_pass "a temporary password leads to the password change, the terms and the workspace"

# --- restart: restored from the keyring; the ordinary dialog; sign-out ----------------
stop_program
start_program
ap_expect 60 '.workspace and (.gate | not)' "a restart did not open the workspace from the stored session"
e2e_pass "a restart opens the workspace without signing in"
ap_click '.buttons["Open Snapveil account"]'
ap_expect 30 '.title == "Your Snapveil account" and (.gate | not) and '"$sign_out"' != null' \
  "the account button did not open the account dialog"
shot account-dialog
ap_click "$sign_out"
ap_expect 60 '.gate and .title == "Sign in to Snapveil" and .buttons["Sign In"] != null and (.workspace | not)' \
  "signing out did not bring the gate back"
[ "$(e2e_keyring_session_count)" -eq 0 ] || e2e_fail "the keyring still holds a session after signing out"
e2e_pass "signing out brings the gate back and leaves no session in the keyring"

# --- suspended meanwhile: blocked at the next start -----------------------------------
sign_in newbie "$chosen"
ap_expect 60 '.workspace and (.gate | not)' "signing in again did not open the workspace"
stop_program
e2e_set_account_status newbie suspended
start_program
ap_expect 60 '.gate and .accountAlert == "This Snapveil account is suspended. Contact the Global Admin." and '"$sign_out"' != null and (.workspace | not)' \
  "a suspended account was not stopped at the gate with the suspension message"
shot gate-suspended
ap_click "$sign_out"
ap_expect 60 '.gate and .buttons["Sign In"] != null and (.workspace | not)' "signing out of a suspended account did not show the sign-in form"
sign_in newbie "$chosen"
ap_expect 60 '.gate and .accountAlert == "This Snapveil account is suspended. Contact the Global Admin." and (.workspace | not)' \
  "signing in as a suspended account did not say so"
e2e_pass "an account suspended meanwhile is blocked at the next start with the suspension message"
