#!/usr/bin/env bash
# Accounts through the admin console of the real program and the real service: the first
# administrator opens the console from the top bar and creates an account, whose one-time
# password shows once; the new account signs in with it in a second copy of the program (a
# desktop session of its own) and must replace it; the administrator suspends the account,
# and its running session is refused at its next token refresh once its access token has run
# out (tokens last two minutes here; the client keeps a token that is still valid when a refresh
# is refused, and retries a refused refresh after a minute); the audit log lists these actions.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/account_pages_driver.sh"

e2e_start_window_manager
e2e_account_service_start --first-admin --access-token-seconds 120
e2e_store_session admin "$E2E_FIRST_ADMIN_PASSWORD"
ap_second_session user

# --- the first administrator creates an account ------------------------------------------
ap_start main 0
ap_expect 120 '.workspace and .buttons["Open Admin Console"] != null' "the workspace showed no Admin Console button"
ap_click '.buttons["Open Admin Console"]'
ap_expect 60 '.console and .section == "Overview" and (.rows | any(.text | contains("Actor")))' \
  "the top bar's Admin Console did not open the console on its overview"
ap_click '.buttons["Users"]'
ap_expect 60 '.section == "Users" and .fields["Username or email"] != null' "the users section has no provisioning form"
ap_type '.fields["Username or email"]' casey
ap_click '.buttons["Create account with temporary password"]'
ap_expect 60 '.notice == "Account created with forced temporary password change." and .issued != null' \
  "creating an account did not report its one-time password"
[ "$(ap_get .issued.target)" = "One-time temporary password for casey@snapveil.invalid:" ] ||
  e2e_fail "the password notice names $(ap_get .issued.target)"
ap_view_is '.issued.note | endswith("(Displayed once; user must change it at first login.)")' ||
  e2e_fail "the password notice lacks its note: $(ap_get .issued.note)"
temporary="$(ap_get .issued.password)"
[ "${#temporary}" -ge 16 ] || e2e_fail "the one-time password '$temporary' is too short"
ap_expect 30 '.rows | any(.text | contains("casey@snapveil.invalid") and contains("active"))' "the new account is not listed"
ap_click '.buttons["Back to Snapveil Editor"]'
ap_expect 60 '.workspace and (.console | not)' "Back to Snapveil Editor did not leave the console"
ap_click '.buttons["Open Admin Console"]'
ap_expect 60 '.console and .section == "Overview"' "the console did not open again"
ap_view_is '.issued == null' || e2e_fail "the one-time password showed a second time"
e2e_pass "the console creates an account and shows its one-time password once"

# --- the new account signs in and must replace the password -------------------------------
ap_start user 600
ap_expect 120 '.gate and .title == "Sign in to Snapveil" and .fields["Username or email"] != null' \
  "the second program did not show the sign-in gate"
ap_type '.fields["Username or email"]' casey
ap_type '.fields["Password"]' "$temporary"
xdotool key Return
ap_expect 60 '.gate and .title == "Change temporary password"' "the one-time password did not lead to the password change"
ap_type '.fields["Current temporary password"]' "$temporary"
ap_type '.fields["New password"]' "Casey-Chose-This-42"
ap_type '.fields["Confirm new password"]' "Casey-Chose-This-42"
xdotool key Return
ap_expect 60 '.gate and .title == "Review the Terms & Conditions"' "the password change did not lead to the terms"
ap_click '.fields["I have read and agree to the Snapveil Terms & Conditions."].at'
ap_click '.buttons["Accept and continue"]'
ap_expect 60 '.workspace and (.gate | not) and (.buttons["Open Admin Console"] == null)' \
  "the new account did not reach the workspace"
e2e_pass "the new account signs in with the one-time password and must replace it"

# --- suspension ends the running session at its next refresh ------------------------------
ap_use main
ap_click '.buttons["Users"]'
ap_expect 60 '.section == "Users" and (.rows | any(.text | contains("casey@snapveil.invalid")))' "casey is not listed"
ap_click '.rows[] | select(.text | contains("casey@snapveil.invalid")) | .buttons.Manage'
ap_expect 30 '.fields["Status change reason"] != null' "Manage did not open the inspector"
ap_type '.fields["Status change reason"]' "Shared the account password"
ap_click '.buttons.Suspend'
ap_expect 30 '.confirm == "Suspend Account"' "Suspend did not ask for confirmation"
ap_click '.buttons.Confirm'
ap_expect 60 '.notice == "Action completed." and (.rows | any(.text | contains("casey@snapveil.invalid") and contains("suspended")))' \
  "the suspension was not confirmed"
ap_use user
ap_expect 270 '.gate and (.workspace | not)' "the suspended account's running session still shows the workspace"
e2e_pass "the suspended account's running session is refused at its next refresh"

# --- the audit log --------------------------------------------------------------------------
ap_use main
ap_click '.buttons["Security & Audit Logs"]'
ap_expect 60 '.section == "Security & Audit Logs" and (.rows | any(.text | contains("users.set-status")))' "the audit log lacks the suspension"
for action in users.create users.set-status; do
  ap_view_is ".rows | any(.text | contains(\"admin@snapveil.invalid\") and contains(\"$action\"))" ||
    e2e_fail "no audit row of $action by the administrator: $(ap_get '[.rows[].text]')"
done
e2e_pass "the audit log lists the creation and the suspension"
