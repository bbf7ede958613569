# The end-to-end tests' account service; sourced by lib.sh.
#
# The program under test carries the address and key of the service it was built for
# (build/page-account-service.env, written by `make test-build`); that service is set up
# once in build/e2e-account-service and every test serves its own copy of it on that address.
# Unless a test sets E2E_ACCOUNT=none before sourcing lib.sh, the first start of the program
# is preceded by a signed-in account in the keyring, so that the workspace opens at once.
#
# Helpers:
#   e2e_account_service_start [--first-admin] [SERVE OPTIONS...]
#                                      serves a fresh copy of the service (sets E2E_ACCOUNT_URL, E2E_ACCOUNT_KEY);
#                                      --first-admin: a newly set up service instead, whose only account is
#                                      its first administrator "admin" (one-time password in
#                                      E2E_FIRST_ADMIN_PASSWORD); SERVE OPTIONS go to the service's serve
#   e2e_account_service_stop           ends the service that e2e_account_service_start started
#   e2e_account_service_serve [SERVE OPTIONS...]
#                                      serves the same copy again after a stop (output in
#                                      account-service-N.{out,err} for the Nth serve)
#   e2e_create_account NAME [ROLE]     creates an account; echoes its one-time temporary password
#   e2e_set_account_status NAME STATUS active, suspended or closed
#   e2e_store_signed_in_session NAME   creates NAME with a changed password and accepted terms and
#                                      stores its session in the keyring as the program does
#   e2e_store_session NAME TEMPORARY   the same for the existing account NAME and its temporary password
#   e2e_keyring_session_count          echoes the number of the session's entries in the keyring
E2E_ACCOUNT_BIN="$E2E_ROOT/build/service/snapveil-account-service"
E2E_ACCOUNT_TEMPLATE="$E2E_ROOT/build/e2e-account-service"
E2E_ACCOUNT_READY=""

e2e_account_service_start() {
  local config="$E2E_ROOT/build/page-account-service.env" data="$E2E_TMP/account-service"
  [ -x "$E2E_ACCOUNT_BIN" ] || e2e_fail "the account service is not built ($E2E_ACCOUNT_BIN): run make test-build"
  E2E_ACCOUNT_URL="$(sed -n 1p "$config" 2>/dev/null)"
  E2E_ACCOUNT_KEY="$(sed -n 2p "$config" 2>/dev/null)"
  if [ -z "$E2E_ACCOUNT_KEY" ] || [ "$E2E_ACCOUNT_KEY" != "$(cat "$E2E_ACCOUNT_TEMPLATE.anon-key" 2>/dev/null)" ]; then
    e2e_fail "the program was not built for the test account service: run make test-build"
  fi
  local secret="$data/signing-secret"
  if [ "${1:-}" = --first-admin ]; then
    shift
    # Set up and signed with the secret the program's key was made with.
    secret="$E2E_ACCOUNT_TEMPLATE/signing-secret"
    E2E_FIRST_ADMIN_PASSWORD="$(SNAPVEIL_SIGNING_SECRET="$(cat "$secret")" "$E2E_ACCOUNT_BIN" init --data-dir "$data" |
      sed -n 's/^One-time temporary password: //p')"
    [ -n "$E2E_FIRST_ADMIN_PASSWORD" ] || e2e_fail "the account service could not be set up in $data"
  else
    cp -a "$E2E_ACCOUNT_TEMPLATE" "$data"
  fi
  E2E_ACCOUNT_DATA="$data"
  E2E_ACCOUNT_SECRET="$secret"
  e2e_account_service_serve "$@"
  export E2E_ACCOUNT_URL E2E_ACCOUNT_KEY
}

E2E_ACCOUNT_SERVES=0
e2e_account_service_serve() {
  local name=account-service
  E2E_ACCOUNT_SERVES=$((E2E_ACCOUNT_SERVES + 1))
  if [ "$E2E_ACCOUNT_SERVES" -gt 1 ]; then name="account-service-$E2E_ACCOUNT_SERVES"; fi
  "$E2E_ACCOUNT_BIN" serve --data-dir "$E2E_ACCOUNT_DATA" --signing-secret-file "$E2E_ACCOUNT_SECRET" \
    --listen 127.0.0.1 --port "${E2E_ACCOUNT_URL##*:}" "$@" \
    >"$E2E_ARTIFACTS/$name.out" 2>"$E2E_ARTIFACTS/$name.err" &
  local pid=$!
  E2E_ACCOUNT_PID=$pid
  e2e_track "$pid"
  e2e_account_listening() {
    grep -q '^Listening on ' "$E2E_ARTIFACTS/$name.out" && return 0
    kill -0 "$pid" 2>/dev/null || e2e_fail "the account service did not start on $E2E_ACCOUNT_URL (port in use?)"
    return 1
  }
  e2e_poll 60 e2e_account_listening || e2e_fail "the account service did not listen on $E2E_ACCOUNT_URL"
}

e2e_account_service_stop() {
  kill "$E2E_ACCOUNT_PID"
  e2e_wait_exit "$E2E_ACCOUNT_PID" 30
}

e2e_create_account() {
  "$E2E_ACCOUNT_BIN" create-account --data-dir "$E2E_ACCOUNT_DATA" --username "$1" --role "${2:-user}" |
    sed -n 's/^One-time temporary password: //p'
}

e2e_set_account_status() {
  "$E2E_ACCOUNT_BIN" set-status --data-dir "$E2E_ACCOUNT_DATA" --username "$1" --status "$2" >/dev/null
}

e2e_store_signed_in_session() {
  local temporary
  temporary="$(e2e_create_account "$1")"
  [ -n "$temporary" ] || e2e_fail "could not create the account $1"
  e2e_store_session "$1" "$temporary"
}

e2e_store_session() {
  local pieces count i
  pieces="$E2E_TMP/session-pieces"
  mkdir -p "$pieces"
  count="$(node "$E2E_ROOT/tests/e2e/signed_in_session.mjs" "$E2E_ACCOUNT_URL" "$E2E_ACCOUNT_KEY" "$1" "$2" "$pieces")" ||
    e2e_fail "could not sign in as $1 at the account service"
  # The keyring daemon may still be starting.
  e2e_keyring_store() {
    secret-tool store --label="Snapveil $1" service com.snapveil.desktop target "$1.com.snapveil.desktop" <"$2" 2>/dev/null
  }
  for ((i = 0; i < count; i++)); do
    e2e_poll 30 e2e_keyring_store "central-auth-session-$i" "$pieces/$i" || e2e_fail "could not store the session in the keyring"
  done
  printf '%s' "$count" >"$pieces/count"
  e2e_poll 30 e2e_keyring_store central-auth-session-chunks "$pieces/count" || e2e_fail "could not store the session in the keyring"
  rm -rf "$pieces"
}

e2e_keyring_session_count() {
  # secret-tool prints the attributes on its error output.
  secret-tool search --all service com.snapveil.desktop 2>&1 >/dev/null | grep -c '^attribute.target = central-auth-session' || true
}

# Called before the program starts: the signed-in account that most tests need.
e2e_account_ready() {
  [ "${E2E_ACCOUNT:-signed-in}" = none ] && return 0
  [ -n "$E2E_ACCOUNT_READY" ] && return 0
  E2E_ACCOUNT_READY=1
  e2e_account_service_start
  e2e_store_signed_in_session e2e-user
}
