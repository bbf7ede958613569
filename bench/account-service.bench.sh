#!/usr/bin/env bash
# The account service under load over loopback, measured with wrk: requests per second and
# p50/p99 latency of client-config and of a refresh-token grant at 64 and 256 connections,
# against SQLite and against PostgreSQL, and argon2id password sign-ins per second. nginx,
# run by the benchmark itself on loopback and serving the same client-config reply bytes,
# is measured in the same run as the yardstick: each client-config figure is printed with
# its share of nginx's rate at the same number of connections.
# On PostgreSQL it also counts the database transactions of one client-config call, and
# measures one node and three nodes on one database behind nginx as a round-robin load
# balancer (adding X-Forwarded-For; the nodes trust it with --trusted-proxy).
# Prints figures, asserts none. BENCH_SECONDS sets the length of each run (default 10),
# BENCH_SERVICE_THREADS the service's thread pool (default: the service's own default).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
service="${ACCOUNT_SERVICE_BIN:-$here/../build/service/snapveil-account-service}"
pg_scripts="$here/../service/tests"
seconds="${BENCH_SECONDS:-10}"
service_threads="${BENCH_SERVICE_THREADS:-}"
nginx_workers="$(nproc)"
wrk_threads=4
accounts=16

work="$(mktemp -d)"
server_pids=()
nginx_pids=()
pg_url=""
stop_service() {
  local pid
  for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" || true; done
  server_pids=()
}
stop_nginx() {
  local pid
  for pid in "${nginx_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${nginx_pids[@]}"; do wait "$pid" || true; done
  nginx_pids=()
}
cleanup() {
  stop_service
  stop_nginx
  if [ -n "$pg_url" ]; then bash "$pg_scripts/stop-postgres.sh" "$pg_url"; fi
  rm -rf "$work" "$work-nginx"
}
trap cleanup EXIT

# serve_node LOG [OPTION ...]: one more node of the data folder $data on a free port; its
# address is left in $url.
serve_node() {
  local log="$1" pid
  shift
  # wrk's connections all come from 127.0.0.1, so the cap per client address is lifted to the
  # overall one.
  "$service" serve --data-dir "$data" --port 0 ${service_threads:+--threads "$service_threads"} \
    --connections-per-address 1024 "$@" >"$log" 2>&1 &
  pid=$!
  server_pids+=("$pid")
  url=""
  for _ in $(seq 1 600); do
    url="$(sed -n 's/^Listening on //p' "$log")"
    [ -n "$url" ] && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  echo "The service did not start." >&2
  exit 1
}

# start_service NAME [DATABASE-URL]: a new data folder with its accounts, one node serving it.
start_service() {
  data="$work/$1"
  "$service" init --data-dir "$data" ${2:+--database "$2"} >/dev/null
  anon_key="$("$service" anon-key --data-dir "$data")"
  serve_node "$work/$1.log"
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

# start_nginx NAME SERVER-BLOCK [HTTP-LINES]: nginx on a free loopback port with a prefix of its
# own and as many workers as the machine has cores, the server block's `listen` given the port;
# its address is left in $nginx_url.
start_nginx() {
  # A folder of its own that nginx's workers (nobody, when started as root) can read.
  local prefix="$work-nginx/$1" port pid
  mkdir -p "$prefix/html"
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  cat >"$prefix/nginx.conf" <<CONF
worker_processes $nginx_workers;
worker_rlimit_nofile 16384;
daemon off;
pid $prefix/nginx.pid;
error_log $prefix/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $prefix/body;
  proxy_temp_path $prefix/proxy;
  default_type application/json;
  ${3:-}
  server {
    listen 127.0.0.1:$port reuseport;
    root $prefix/html;
    $2
  }
}
CONF
  if [ -n "${static_reply:-}" ]; then
    mkdir -p "$prefix/html/functions/v1"
    cp "$static_reply" "$prefix/html/functions/v1/client-config"
  fi
  chmod -R a+rX "$work-nginx"
  nginx -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/error.log" &
  pid=$!
  nginx_pids+=("$pid")
  nginx_url="http://127.0.0.1:$port"
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "$nginx_url/" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$prefix/error.log" >&2
  echo "nginx did not start." >&2
  exit 1
}

# start_balancer NAME ADDRESS...: nginx as a round-robin load balancer in front of the nodes,
# on kept connections, adding X-Forwarded-For. A kept connection rests at most 4 s, less than the
# 5 s after which a node closes one that brings no request.
start_balancer() {
  local name="$1" servers="" address
  shift
  for address in "$@"; do servers+="server ${address#http://}; "; done
  start_nginx "$name" "location / { proxy_pass http://nodes; proxy_http_version 1.1;
      proxy_set_header Connection \"\"; proxy_set_header Host \$host;
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for; }" \
    "upstream nodes { $servers keepalive 256; keepalive_timeout 4s; }"
}

# share LABEL RATE CONNECTIONS: RATE as a share of nginx's at CONNECTIONS.
share() {
  local reference="${nginx_rate[$3]}"
  echo "$1: $(awk "BEGIN { printf \"1/%.1f of nginx (%d against %d requests/s)\", $reference / $2, $2, $reference }")"
}

# settle: waits until the database of $pg_url reports the transactions of every session that
# has ended, and leaves their count in $committed (and the count of readings in $readings:
# each reading is a transaction of its own, counted by the next).
readings=0
settle() {
  local last
  committed=""
  for _ in $(seq 1 30); do
    last="$committed"
    committed="$(psql -qAt "$pg_url" -c "SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()")"
    readings=$((readings + 1))
    [ -n "$last" ] && [ $((committed - last)) -le 1 ] && return 0
    sleep 1
  done
}

# transactions_per_call COUNT: the database transactions of COUNT client-config calls, on a
# node of their own whose sessions report their counts when it stops.
transactions_per_call() {
  local before read_before
  stop_service
  serve_node "$work/count.log"
  settle
  before="$committed" read_before="$readings"
  python3 - "$url" "$anon_key" "$access_token" "$1" <<'PY'
import http.client, sys, urllib.parse
url, key, token, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
parts = urllib.parse.urlsplit(url)
connection = http.client.HTTPConnection(parts.hostname, parts.port)
headers = {"apikey": key, "authorization": "Bearer " + token, "content-type": "application/json"}
for _ in range(count):
    connection.request("POST", "/functions/v1/client-config", "{}", headers)
    reply = connection.getresponse()
    reply.read()
    assert reply.status == 200, reply.status
PY
  stop_service
  settle
  echo "client-config, PostgreSQL: $(awk "BEGIN { printf \"%.2f\", ($committed - $before - ($readings - $read_before)) / $1 }") database transactions a call ($1 calls)"
}

declare -A nginx_rate
run_backend() {
  local name="$1"
  start_service "$name" "${2:-}"
  read -r email password < <(head -1 "$work/accounts")
  access_token="$(sign_in "$email" "$password" | grep -o '"access_token":"[^"]*"' | cut -d'"' -f4)"
  if [ "${#nginx_pids[@]}" -eq 0 ]; then
    curl -sS -X POST "$url/functions/v1/client-config" -H "apikey: $anon_key" -H "authorization: Bearer $access_token" \
      -H "content-type: application/json" -d '{}' -o "$work/client-config.json"
    static_reply="$work/client-config.json" start_nginx static ""
    static_url="$nginx_url"
    for connections in 64 256; do
      target="$static_url" measure "nginx, the same $(wc -c <"$work/client-config.json")-byte reply, $connections connections" \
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
  if [ -n "${2:-}" ]; then
    transactions_per_call 500
  else
    stop_service
  fi
}

# run_nodes COUNT: COUNT nodes of the PostgreSQL data folder behind the load balancer.
run_nodes() {
  local count="$1" label="$1 nodes" addresses=() connections
  [ "$count" -eq 1 ] && label="1 node"
  for i in $(seq 1 "$count"); do
    serve_node "$work/node-$count-$i.log" --trusted-proxy 127.0.0.1
    addresses+=("$url")
  done
  start_balancer "balancer-$count" "${addresses[@]}"
  for connections in 64 256; do
    target="$nginx_url" measure "client-config, PostgreSQL, $label behind nginx, $connections connections" config \
      "$connections" BENCH_ACCESS_TOKEN="$access_token"
    share "client-config, PostgreSQL, $label behind nginx, $connections connections" "$rate" "$connections"
    node_rate[$count-$connections]="$rate"
  done
  sessions 320 "$work/tokens" "$pg_url"
  target="$nginx_url" measure "refresh-token grant, PostgreSQL, $label behind nginx, 256 connections" refresh 256 \
    BENCH_REFRESH_TOKENS="$work/tokens"
  stop_service
  kill -TERM "${nginx_pids[-1]}"
  wait "${nginx_pids[-1]}" || true
  unset 'nginx_pids[-1]'
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) before the runs (a shared machine:"
echo "other work runs beside the benchmark); service threads: ${service_threads:-by default}; nginx workers: $nginx_workers;"
echo "wrk threads: $wrk_threads; ${seconds} s a run"
run_backend SQLite
pg_url="$(bash "$pg_scripts/start-postgres.sh")"
run_backend PostgreSQL "$pg_url"
declare -A node_rate
run_nodes 1
run_nodes 3
for connections in 64 256; do
  echo "client-config, PostgreSQL behind nginx, $connections connections: 3 nodes $(awk "BEGIN { printf \"%.2f\", ${node_rate[3-$connections]} / ${node_rate[1-$connections]} }") times 1 node"
done
