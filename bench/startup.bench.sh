#!/usr/bin/env bash
# Start-up: time from starting build/snapveil to the first frame of the page (its own
# background painted in the main window), median of several runs under Xvfb; then the
# time to serve the largest packaged files. Prints figures, asserts none.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../tests/e2e/lib.sh"

runs=5
times=()
for run in $(seq 1 "$runs"); do
  rm -rf "$XDG_RUNTIME_DIR/com.snapveil.desktop"
  start=$(date +%s%N)
  e2e_start_snapveil
  painted() {
    local id
    id="$(e2e_visible_window Snapveil)"
    [ -n "$id" ] || return 1
    e2e_screenshot "$E2E_ARTIFACTS/bench.png" "$id" 2>/dev/null || return 1
    [ "$(e2e_pixel "$E2E_ARTIFACTS/bench.png" 4 896)" != "255,255,255" ]
  }
  e2e_poll 120 painted || e2e_fail "run $run: the page did not paint"
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
  kill "$SNAPVEIL_PID"
  e2e_wait_exit "$SNAPVEIL_PID"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start to first page paint: median ${sorted[$((runs / 2))]} ms over $runs runs (all: ${times[*]} ms; polled screenshots, so up to ~100 ms coarse)"

"$E2E_ROOT/build/snapveil_serve_asset_bench"
