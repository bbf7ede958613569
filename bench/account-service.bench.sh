#!/usr/bin/env bash
# The account service under load over loopback, measured with wrk: requests per second and
# p50/p99 latency of client-config and of a refresh-token grant at 64 and 256 connections,
# against SQLite and against PostgreSQL, and argon2id password sign-ins per second. nginx,
# run by the benchmark itself on loopback and serving the same client-config reply bytes,
# is measured in the same run as the yardstick: each client-config figure is printed with
# its share of nginx's rate at the same number of connections.
# Prints figures, asserts none. BENCH_SECONDS sets the length of each run (default 10),
# BENCH_SERVICE_THREADS the service's thread pool (default: every core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
service="${ACCOUNT_SERVICE_BIN:-$here/../build/service/snapveil-account-service}"
pg_scripts="$here/../service/tests"
seconds="${BENCH_SECONDS:-10}"
service_threads="${BENCH_SERVICE_THREADS:-$(nproc)}"
wrk_threads=4
accounts=16

work="$(mktemp -d)"
server_pid=""
nginx_pid=""
pg_url=""
stop_service() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" || true
    server_pid=""
  fi
}
cleanup() {
  stop_service
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" || true
  fi
  if [ -n "$pg_url" ]; then bash "$pg_scripts/stop-postgres.sh" "$pg_url"; fi
  rm -rf "$work" "$work-nginx"
}
trap cleanup EXIT

# start_service NAME [DATABASE-URL]: a new data folder, the service on a free port.
start_service() {
  data="$work/$1"
  "$service" init --data-dir "$data" ${2:+--database "$2"} >/dev/null
  anon_key="$("$service" anon-key --data-dir "$data")"
  # wrk's connections all come from 127.0.0.1, so the cap per client address is lifted to the
  # overall one.
  "$service" serve --data-dir "$data" --port 0 --threads "$service_threads" --connections-per-address 1024 \
    >"$work/$1.log" 2>&1 &
  server_pid=$!
  url=""
  for _ in $(seq 1 600); do
    url="$(sed -n 's/^Listening on //p' "$work/$1.log")"
    [ -n "$url" ] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/$1.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$url" ] || { echo "The service did not start." >&2; exit 1; }

  : >"$work/accounts"
  for i in $(seq 1 "$accounts"); do
    password="$("$service" create-account --data-dir "$data" --username "bench$i" | sed -n 's/^One-time temporary password: //p')"
    echo "bench$i@snapveil.invalid $password" >>"$work/accounts"
  done
}

sign_in() {
  curl -sS -X POST "$url/auth/v1/token?grant_type=password" -H "apikey: $anon_key" \
    -H "content-type: application/json" -d "{\"email\":\"$1\",\"password\":\"$2\"}"
}

# sign_ins COUNT: signs in COUNT times, eight at a time over the accounts in turn (so no
# account is braked), and prints the rate.
sign_ins() {
  local n=0 start ok=0
  start=$(date +%s%N)
  : >"$work/sign-ins"
  while [ "$n" -lt "$1" ]; do
    local batch=()
    for _ in $(seq 1 8); do
      [ "$n" -lt "$1" ] || break
      read -r email password < <(sed -n "$((n % accounts + 1))p" "$work/accounts")
      (sign_in "$email" "$password" | grep -c '"refresh_token"' >>"$work/sign-ins") &
      batch+=($!)
      n=$((n + 1))
    done
    wait "${batch[@]}" || true
  done
  local ms=$((($(date +%s%N) - start) / 1000000))
  ok=$(grep -c '^1$' "$work/sign-ins" || true)
  echo "argon2id password sign-in, $name, 8 at a time through curl: $(awk "BEGIN { printf \"%.1f\", $1 * 1000 / $ms }") sign-ins/s ($1 in $ms ms; $ok signed in)"
}

# sessions COUNT FILE [DATABASE-URL]: opens COUNT sessions of the first account straight in
# the database (a sign-in's cost is argon2id's, which sign_ins shows) and writes their
# refresh tokens to FILE, one a line.
sessions() {
  python3 - "$1" "$2" "$work/sessions.sql" <<'PY'
import hashlib, secrets, sys, uuid
count, tokens, sql = int(sys.argv[1]), sys.argv[2], sys.argv[3]
with open(tokens, "w") as t, open(sql, "w") as s:
    s.write("BEGIN;\n")
    for _ in range(count):
        token, sid = secrets.token_urlsafe(32), str(uuid.uuid4())
        t.write(token + "\n")
        s.write("INSERT INTO auth_sessions (id, account_id, created_at) SELECT '%s', id, '2026-01-01T00:00:00.000000Z' "
                "FROM accounts WHERE email = 'bench1@snapveil.invalid';\n" % sid)
        s.write("INSERT INTO refresh_tokens (token_hash, session_id, used, created_at) "
                "VALUES ('%s', '%s', 0, '2026-01-01T00:00:00.000000Z');\n" % (hashlib.sha256(token.encode()).hexdigest(), sid))
    s.write("COMMIT;\n")
PY
  if [ -n "${3:-}" ]; then
    psql -q -v ON_ERROR_STOP=1 "$3" -f "$work/sessions.sql" >/dev/null
  else
    sqlite3 "$data/accounts.sqlite3" <"$work/sessions.sql"
  fi
}

# measure LABEL MODE CONNECTIONS [VAR=VALUE ...]: prints wrk's line; the rate is left in $rate.
measure() {
  local label="$1" mode="$2" connections="$3" line
  shift 3
  line="$(env BENCH_MODE="$mode" BENCH_LABEL="$label" BENCH_ANON_KEY="$anon_key" BENCH_THREADS="$wrk_threads" "$@" \
    wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" --timeout 10s -s "$here/account-service.wrk.lua" \
    "${target:-$url}" | sed -n 's/^=> //p')"
  echo "$line"
  rate="$(echo "$line" | sed -n 's/^[^:]*: \([0-9]*\) requests\/s.*/\1/p')"
}

# start_nginx: nginx on a free loopback port with its own prefix, serving FILE (the reply of
# client-config) as JSON at the path of client-config, as many workers as the service has threads.
start_nginx() {
  # A folder of its own that nginx's workers (nobody, when started as root) can read.
  local prefix="$work-nginx" port
  mkdir -p "$prefix/html/functions/v1"
  chmod -R a+rX "$prefix"
  cp "$1" "$prefix/html/functions/v1/client-config"
  chmod a+r "$prefix/html/functions/v1/client-config"
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  cat >"$prefix/nginx.conf" <<CONF
worker_processes $service_threads;
daemon off;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $prefix/body;
  default_type application/json;
  server {
    listen 127.0.0.1:$port reuseport;
    root $prefix/html;
  }
}
CONF
  nginx -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/error.log" &
  nginx_pid=$!
  nginx_url="http://127.0.0.1:$port"
  for _ in $(seq 1 100); do
    curl -sf -o /dev/null "$nginx_url/functions/v1/client-config" && return 0
    sleep 0.1
  done
  echo "nginx did not start." >&2
  exit 1
}

# share LABEL RATE CONNECTIONS: RATE as a share of nginx's at CONNECTIONS.
share() {
  local reference="${nginx_rate[$3]}"
  echo "$1: $(awk "BEGIN { printf \"1/%.1f of nginx (%d against %d requests/s)\", $reference / $2, $2, $reference }")"
}

declare -A nginx_rate
run_backend() {
  local name="$1"
  start_service "$name" "${2:-}"
  read -r email password < <(head -1 "$work/accounts")
  access_token="$(sign_in "$email" "$password" | grep -o '"access_token":"[^"]*"' | cut -d'"' -f4)"
  if [ -z "$nginx_pid" ]; then
    curl -sS -X POST "$url/functions/v1/client-config" -H "apikey: $anon_key" -H "authorization: Bearer $access_token" \
      -H "content-type: application/json" -d '{}' -o "$work/client-config.json"
    start_nginx "$work/client-config.json"
    for connections in 64 256; do
      target="$nginx_url" measure "nginx, the same $(wc -c <"$work/client-config.json")-byte reply, $connections connections" \
        static "$connections"
      nginx_rate[$connections]="$rate"
    done
  fi
  for connections in 64 256; do
    measure "client-config, $name, $connections connections" config "$connections" BENCH_ACCESS_TOKEN="$access_token"
    share "client-config, $name, $connections connections" "$rate" "$connections"
  done
  sign_ins 32
  # A quarter more sessions than connections (see the wrk script).
  sessions 400 "$work/tokens" "${2:-}"
  head -80 "$work/tokens" >"$work/tokens-64"
  tail -n +81 "$work/tokens" >"$work/tokens-256"
  for connections in 64 256; do
    measure "refresh-token grant, $name, $connections connections" refresh "$connections" \
      BENCH_REFRESH_TOKENS="$work/tokens-$connections"
  done
  stop_service
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs (a shared machine:"
echo "other work runs beside the benchmark); service threads: $service_threads; wrk threads: $wrk_threads; ${seconds} s a run"
run_backend SQLite
pg_url="$(bash "$pg_scripts/start-postgres.sh")"
run_backend PostgreSQL "$pg_url"
