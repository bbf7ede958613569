#!/usr/bin/env bash
# Starts a throwaway PostgreSQL 15 cluster in a new temporary folder and prints its
# connection address (postgresql://...) on stdout. The cluster listens only on a Unix
# socket inside that folder. PostgreSQL refuses to run as root: as root the cluster runs
# as the unprivileged system user "postgres". Stop it with stop-postgres.sh and the address.
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
[ -x "$bin/initdb" ] || { echo "PostgreSQL 15 is not installed ($bin/initdb)." >&2; exit 1; }

folder="$(mktemp -d "${TMPDIR:-/tmp}/snapveil-pg.XXXXXX")"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$folder"
  run_as=(setpriv --reuid=postgres --regid=postgres --init-groups --)
fi
user="$("${run_as[@]}" id -un)"
"${run_as[@]}" "$bin/initdb" -D "$folder/data" -U "$user" --auth=trust -E UTF8 --no-locale >"$folder/initdb.log" 2>&1 \
  || { cat "$folder/initdb.log" >&2; exit 1; }
"${run_as[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
  -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c fsync=off -c max_connections=200" start >/dev/null \
  || { cat "$folder/server.log" >&2; exit 1; }
echo "postgresql:///postgres?host=$folder&user=$user"
