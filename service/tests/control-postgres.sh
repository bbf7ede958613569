#!/usr/bin/env bash
# Takes a cluster of start-postgres.sh through an outage, for tests of what the service does
# meanwhile. Arguments: the address start-postgres.sh printed (or that of a database in the
# cluster), then
#   stop     a fast shutdown: every session ends
#   start    starts it again as it was started, and waits until it takes connections
#   freeze   stops every process of the cluster (SIGSTOP): it accepts and never answers
#   thaw     lets them go on (SIGCONT)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/postgres-cluster.sh"
pg_ctl=/usr/lib/postgresql/15/bin/pg_ctl
# signal_cluster SIGNAL: the postmaster first, so that it starts no process meanwhile, then
# the processes it started, by their ids.
signal_cluster() {
  local postmaster
  postmaster="$(head -1 "$folder/data/postmaster.pid")"
  kill "-$1" "$postmaster"
  for pid in $(cat "/proc/$postmaster/task/"*/children); do kill "-$1" "$pid"; done
}
case "${2:?stop, start, freeze or thaw}" in
  stop) "${run_as[@]}" "$pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null ;;
  # A restart of a stopped cluster starts it with the options it last started with; it says
  # on standard error that there was nothing to stop.
  start) "${run_as[@]}" "$pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 restart >/dev/null 2>&1 ;;
  freeze) signal_cluster STOP ;;
  thaw) signal_cluster CONT ;;
  *) echo "Unknown step: $2" >&2; exit 1 ;;
esac
