#!/usr/bin/env bash
# Time from a press of the capture shortcut (Ctrl+Shift+F10, sent with XTest) to the start
# of the capture request, seen as the main window being hidden; median of several runs
# under Xvfb with the end-to-end harness. Prints figures only.
source "$(dirname "$0")/../tests/e2e/lib.sh"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"
e2e_start_tray_host
e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"
e2e_expect_shortcut_held Ctrl+Shift+F10
python3 "$(dirname "$0")/shortcut_timer.py" hidden "$window" 9 >"$E2E_ARTIFACTS/times.txt"
sort -n "$E2E_ARTIFACTS/times.txt" | awk '{ t[NR] = $1 } END {
  printf "shortcut press to capture start: median %.2f ms (min %.2f, max %.2f, %d runs)\n", t[int((NR + 1) / 2)], t[1], t[NR], NR }'
