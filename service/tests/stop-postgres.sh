#!/usr/bin/env bash
# Stops a cluster started by start-postgres.sh and removes its folder. Argument: the
# address start-postgres.sh printed.
set -euo pipefail
folder="$(printf '%s' "${1:?address of the cluster}" | sed -n 's/.*[?&]host=\([^&]*\).*/\1/p')"
case "$folder" in
  */snapveil-pg.*) ;;
  *) echo "Not a cluster of start-postgres.sh: $1" >&2; exit 1 ;;
esac
run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(setpriv --reuid=postgres --regid=postgres --init-groups --)
"${run_as[@]}" /usr/lib/postgresql/15/bin/pg_ctl -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
rm -rf "$folder"
