#!/usr/bin/env bash
# Stops a cluster started by start-postgres.sh and removes its folder. Argument: the
# address start-postgres.sh printed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/postgres-cluster.sh"
"${run_as[@]}" /usr/lib/postgresql/15/bin/pg_ctl -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
rm -rf "$folder"
