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
# signal_children SIGNAL POSTMASTER: the processes the postmaster started, by their ids. One
# that ended since the list was read (a backend whose client left) needs no signal.
signal_children() {
  local pid
  for pid in $(cat "/proc/$2/task/"*/children); do
    kill "-$1" "$pid" 2>/dev/null || [ ! -e "/proc/$pid" ]
  done
}
# The postmaster is stopped first and let go last, so that it starts no process while the
# others are signalled.
postmaster() { head -1 "$folder/data/postmaster.pid"; }
# A stop takes hold when the process next runs, which on a busy machine can be a while: the
# freeze ends once every process of the cluster has stopped (or ended).
stopped() {
  local pid state
  for pid in "$@"; do
    state="$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)" || true
    [ -z "$state" ] || [ "$state" = T ] || return 1
  done
}
freeze() {
  local pid tries=0
  pid="$(postmaster)"
  kill -STOP "$pid"
  signal_children STOP "$pid"
  # shellcheck disable=SC2046 # one process id a word
  until stopped "$pid" $(cat "/proc/$pid/task/"*/children); do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || { echo "The cluster did not stop" >&2; exit 1; }
    sleep 0.05
  done
}
thaw() {
  local pid
  pid="$(postmaster)"
  signal_children CONT "$pid"
  kill -CONT "$pid"
}
case "${2:?stop, start, freeze or thaw}" in
  stop) "${run_as[@]}" "$pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null ;;
  # A restart of a stopped cluster starts it with the options it last started with; it says
  # on standard error that there was nothing to stop.
  start) "${run_as[@]}" "$pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 restart >/dev/null 2>&1 ;;
  freeze) freeze ;;
  thaw) thaw ;;
  *) echo "Unknown step: $2" >&2; exit 1 ;;
esac
