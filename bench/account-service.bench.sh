#!/usr/bin/env bash
# The account service under load over loopback, measured with wrk: requests per second and
# p50/p99 latency of client-config and of a refresh-token grant at 64 and 256 connections,
# against SQLite and against PostgreSQL, and argon2id password sign-ins per second (the
# sign-ins that open the sessions for the refresh runs).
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
  if [ -n "$pg_url" ]; then bash "$pg_scripts/stop-postgres.sh" "$pg_url"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# start_service NAME [DATABASE-URL]: a new data folder, the service on a free port.
start_service() {
  local data="$work/$1"
  "$service" init --data-dir "$data" ${2:+--database "$2"} >/dev/null
  anon_key="$("$service" anon-key --data-dir "$data")"
  "$service" serve --data-dir "$data" --port 0 --threads "$service_threads" >"$work/$1.log" 2>&1 &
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

# sessions COUNT FILE: signs in COUNT times, eight at a time over the accounts in turn (so
# no account is throttled), writes the refresh tokens to FILE and prints the rate.
sessions() {
  : >"$2"
  local n=0 start
  start=$(date +%s%N)
  while [ "$n" -lt "$1" ]; do
    local batch=()
    for _ in $(seq 1 8); do
      [ "$n" -lt "$1" ] || break
      read -r email password < <(sed -n "$((n % accounts + 1))p" "$work/accounts")
      (sign_in "$email" "$password" | grep -o '"refresh_token":"[^"]*"' | cut -d'"' -f4 >>"$2") &
      batch+=($!)
      n=$((n + 1))
    done
    wait "${batch[@]}"
  done
  local ms=$((($(date +%s%N) - start) / 1000000))
  echo "argon2id password sign-in, $name, 8 at a time through curl: $(awk "BEGIN { printf \"%.1f\", $1 * 1000 / $ms }") sign-ins/s ($1 in $ms ms; $(wc -l <"$2") sessions)"
}

# measure LABEL MODE CONNECTIONS [VAR=VALUE ...]
measure() {
  local label="$1" mode="$2" connections="$3"
  shift 3
  env BENCH_MODE="$mode" BENCH_LABEL="$label" BENCH_ANON_KEY="$anon_key" BENCH_THREADS="$wrk_threads" "$@" \
    wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" --timeout 10s -s "$here/account-service.wrk.lua" "$url" |
    sed -n 's/^=> //p'
}

run_backend() {
  local name="$1"
  start_service "$name" "${2:-}"
  read -r email password < <(head -1 "$work/accounts")
  access_token="$(sign_in "$email" "$password" | grep -o '"access_token":"[^"]*"' | cut -d'"' -f4)"
  for connections in 64 256; do
    measure "client-config, $name, $connections connections" config "$connections" BENCH_ACCESS_TOKEN="$access_token"
  done
  # A quarter more sessions than connections (see the wrk script).
  sessions 400 "$work/tokens"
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
