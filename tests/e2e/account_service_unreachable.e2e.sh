#!/usr/bin/env bash
# Account requests that reach no service, in the program's own web view: with the service
# stopped, the admin console's call, a sign-out, a sign-in and the account dialog's password
# change each say "The Snapveil account service cannot be reached." (whatever the web view
# calls the failure); the failed sign-out keeps the session, and its message stays in the
# account dialog after the service is back, until a sign-out succeeds. With something on the
# service's port that takes connections and never answers, a sign-in ends with the same
# message once the page's time limit for a request has passed.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/account_pages_driver.sh"

not_reached="The Snapveil account service cannot be reached."
not_reached_json="$(jq -n --arg t "$not_reached" '$t')"
sign_in() {
  ap_type '.fields["Username or email"]' "$1"
  ap_type '.fields.Password' "$2"
  xdotool key Return
}

# Something on the service's port that takes every connection and never answers.
hold_port_silent() {
  python3 "$E2E_ROOT/tests/e2e/port_holder.py" "${E2E_ACCOUNT_URL##*:}" --silent \
    >"$E2E_ARTIFACTS/silent-port.out" 2>"$E2E_ARTIFACTS/silent-port.err" &
  silent_port=$!
  e2e_track "$silent_port"
  holding() { grep -qs '^listening' "$E2E_ARTIFACTS/silent-port.out"; }
  e2e_poll 120 holding || e2e_fail "nothing took the service's port: $(cat "$E2E_ARTIFACTS/silent-port.err")"
}

e2e_start_window_manager
e2e_account_service_start
admin_temporary="$(e2e_create_account ada global_admin)"
[ -n "$admin_temporary" ] || e2e_fail "the account service created no administrator"
e2e_store_session ada "$admin_temporary"
temporary="$(e2e_create_account newbie)"
[ -n "$temporary" ] || e2e_fail "the account service created no account"

# --- the console's call, with the service stopped ------------------------------------------
ap_start main
ap_expect 120 '.workspace and .buttons["Open Admin Console"] != null' "the workspace showed no Admin Console button"
ap_click '.buttons["Open Admin Console"]'
ap_expect 60 '.console and .section == "Overview" and (.rows | length > 0)' "the console did not open on its overview"
e2e_account_service_stop
ap_click '.buttons.Refresh'
ap_expect 60 ".console and .error == $not_reached_json" "the console's call did not say that the service cannot be reached"
e2e_pass "the console's call says that the service cannot be reached"

# --- a sign-out, with the service stopped and back -----------------------------------------
ap_click '.buttons["Back to Snapveil Editor"]'
ap_expect 60 '.workspace and (.console | not)' "Back to Snapveil Editor did not leave the console"
ap_click '.buttons["Open Snapveil account"]'
ap_expect 30 '.title == "Your Snapveil account" and .buttons["Sign Out"] != null' "the account dialog did not open"
ap_click '.buttons["Sign Out"]'
ap_expect 60 ".title == \"Your Snapveil account\" and .accountAlert == $not_reached_json and (.gate | not)" \
  "the failed sign-out did not say that the service cannot be reached"
[ "$(e2e_keyring_session_count)" -ge 2 ] || e2e_fail "the failed sign-out did not keep the session in the keyring"
# The page's waits for a service out of reach grow to 30 s: over two of them the account,
# still signed in, keeps saying that its sign-out failed.
e2e_account_service_serve
signed_in_unsigned_out=".title == \"Your Snapveil account\" and .accountAlert == $not_reached_json and (.gate | not)"
for _ in $(seq 70); do
  ap_view_is "$signed_in_unsigned_out" || e2e_fail "the failed sign-out's message left the account dialog: $(ap_last_view)"
  sleep 1
done
e2e_pass "a sign-out without the service keeps the session, says so, and keeps saying so once the service is back"
ap_click '.buttons["Sign Out"]'
ap_expect 60 '.gate and .buttons["Sign In"] != null and .accountAlert == null' \
  "signing out with the service back did not bring the gate without the failed sign-out's message"

# --- a sign-in, with the service stopped and with a port that never answers ----------------
e2e_account_service_stop
sign_in newbie "$temporary"
ap_expect 60 ".gate and .accountAlert == $not_reached_json and .buttons[\"Sign In\"] != null" \
  "a sign-in without the service did not say that it cannot be reached"
e2e_pass "a sign-in without the service says that it cannot be reached"
hold_port_silent
ap_type '.fields.Password' "$temporary"
xdotool key Return
ap_expect 60 '.gate and .buttons["Sign In"] == null' "the sign-in did not start"
ap_expect 120 ".gate and .accountAlert == $not_reached_json and .buttons[\"Sign In\"] != null" \
  "a sign-in that gets no answer did not end with the message that the service cannot be reached"
kill "$silent_port"
e2e_wait_exit "$silent_port" 30
e2e_pass "a sign-in that gets no answer ends, saying that the service cannot be reached"

# --- the account dialog's password change, with the service stopped ------------------------
e2e_account_service_serve
sign_in newbie "$temporary"
ap_expect 60 '.gate and .title == "Change temporary password"' "the temporary password did not lead to the password change"
e2e_account_service_stop
ap_type '.fields["Current temporary password"]' "$temporary"
ap_type '.fields["New password"]' "Newbie-Chose-This-42"
ap_type '.fields["Confirm new password"]' "Newbie-Chose-This-42"
xdotool key Return
ap_expect 60 ".title == \"Change temporary password\" and .accountAlert == $not_reached_json" \
  "the password change without the service did not say that it cannot be reached"
e2e_pass "the account dialog's password change says that the service cannot be reached"
