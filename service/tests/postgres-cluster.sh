# Sourced by the scripts that act on a cluster of start-postgres.sh. Sets `folder` to the
# cluster's folder, read from the address given as the first argument (the cluster's own,
# or one of a database in it), and `run_as` to run its tools as the cluster's user.
folder="$(printf '%s' "${1:?address of the cluster}" | sed -n 's/.*[?&]host=\([^&]*\).*/\1/p')"
case "$folder" in
  */snapveil-pg.*) ;;
  *) echo "Not a cluster of start-postgres.sh: $1" >&2; exit 1 ;;
esac
run_as=()
[ "$(id -u)" -eq 0 ] && run_as=(setpriv --reuid=postgres --regid=postgres --init-groups --)
