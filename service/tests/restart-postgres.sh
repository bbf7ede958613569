#!/usr/bin/env bash
# Restarts a cluster started by start-postgres.sh, as a database server that fails and comes
# back does: every open connection ends. Argument: the address start-postgres.sh printed (or
# that of a database in the cluster).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/postgres-cluster.sh"
"${run_as[@]}" /usr/lib/postgresql/15/bin/pg_ctl -D "$folder/data" -l "$folder/server.log" -m fast -w -t 60 restart \
  >/dev/null
