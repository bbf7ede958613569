#!/usr/bin/env bash
# Builds the account service of an earlier commit of this repository, for tests of nodes of
# two releases on one database. Arguments: the commit and a folder; the program is built into
# FOLDER/COMMIT once and kept there, so that only the first run pays for its build. Prints the
# program's path.
set -euo pipefail
commit="${1:?commit}"
folder="${2:?folder}/$commit"
program="$folder/build/snapveil-account-service"
if [ ! -x "$program" ]; then
  repository="$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel)"
  rm -rf "$folder"
  mkdir -p "$folder/source"
  git -C "$repository" archive "$commit" service | tar -x -C "$folder/source"
  # Unoptimised: it builds fastest, and the tests ask little of it.
  cmake -S "$folder/source/service" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=None >"$folder/configure.log" 2>&1 \
    || { cat "$folder/configure.log" >&2; exit 1; }
  # On half the processors: `make test` runs it beside a group of the service's tests.
  jobs=$(($(nproc) / 2 > 1 ? $(nproc) / 2 : 1))
  cmake --build "$folder/build" --target snapveil-account-service --parallel "$jobs" >"$folder/build.log" 2>&1 \
    || { tail -50 "$folder/build.log" >&2; exit 1; }
fi
echo "$program"
