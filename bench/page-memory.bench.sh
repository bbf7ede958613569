#!/usr/bin/env bash
# Where the page's memory goes in the real program under Xvfb: the resident memory of each of
# the program's web processes at each step of an ordinary session (the workspace shown; a
# 1920x1080 screenshot opened and the scan's engines prepared; then BENCH_RUNS scans), each
# split into anonymous memory, file mappings and shared memory, with the largest mapping
# groups of the workspace's process, and the peak of that process during each scan (its
# high-water mark is reset before each scan). Steps end once the memory holds still (polled).
# BENCH_PROBE_FILES: more probe scripts (named from tests/e2e) for experiments, e.g. one that
# counts live wasm instances; BENCH_KEEP_LOG: a file that receives the probe's log at the end.
# Prints figures; asserts nothing.
source "$(dirname "$0")/../tests/e2e/lib.sh"
source "$(dirname "$0")/../tests/e2e/workspace_driver.sh"
source "$(dirname "$0")/scan_screenshot.sh"

runs="${BENCH_RUNS:-3}"
shot="$E2E_TMP/scan-1080p.png"
scan_screenshot "$shot"

page_pids() { pgrep -f WebKitWebProcess -P "$SNAPVEIL_PID" 2>/dev/null || true; }

rollup() { awk -v key="$2" '$1 == key":" { print int($2 / 1024) }' "/proc/$1/smaps_rollup" 2>/dev/null; }
rss_mb() { awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null; }

# The process whose memory grows most when an image is opened is the workspace's.
workspace_pid=""

describe() {
  local step="$1" pid rss anon file shmem
  for pid in $(page_pids); do
    rss="$(rollup "$pid" Rss)"
    anon="$(rollup "$pid" Anonymous)"
    shmem="$(rollup "$pid" Pss_Shmem)"
    file=$((rss - anon - ${shmem:-0}))
    printf '%-28s web process %-7s %5s MB resident: %5s anonymous, %4s file, %4s shared memory%s\n' \
      "$step" "$pid" "$rss" "$anon" "$file" "$shmem" "$([ "$pid" = "$workspace_pid" ] && echo ' (workspace)')"
  done
}

# The workspace process's largest mapping groups: anonymous mappings by size class, files by name.
largest_groups() {
  python3 - "/proc/$1/smaps" <<'PY' 2>/dev/null || true
import re, sys
groups = {}
name = None
for line in open(sys.argv[1]):
    head = re.match(r"([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)", line)
    if head:
        size = (int(head[2], 16) - int(head[1], 16)) >> 20
        name = head[3].strip() or (
            "anonymous (reserved >= 1 GB)" if size >= 1024 else "anonymous (64 MB - 1 GB)" if size >= 64
            else "anonymous (4 - 64 MB)" if size >= 4 else "anonymous (< 4 MB)")
    elif line.startswith("Rss:"):
        groups[name] = groups.get(name, 0) + int(line.split()[1])
for name, kb in sorted(groups.items(), key=lambda item: -item[1])[:12]:
    if kb >= 4096:
        print(f"    {kb >> 10:6d} MB  {name}")
PY
}

stable_rss() {
  local pid="$1" previous="" now i
  for i in $(seq 20); do
    now="$(rss_mb "$pid")"
    if [ -n "$previous" ] && [ $((now - previous)) -le 2 ] && [ $((previous - now)) -le 2 ]; then
      stable_count=$((stable_count + 1))
    else
      stable_count=0
    fi
    previous="$now"
    [ "$stable_count" -ge 10 ] && return 0
    sleep 0.2
  done
  return 1
}

settle() {
  local pid
  for pid in $(page_pids); do
    stable_count=0
    e2e_poll 120 stable_rss "$pid" || true
  done
}

ws_start ${BENCH_PROBE_FILES:-}
settle
declare -A at_start
for pid in $(page_pids); do at_start[$pid]="$(rss_mb "$pid")"; done
describe "workspace shown"

ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60
settle
growth=-1
for pid in $(page_pids); do
  grew=$(($(rss_mb "$pid") - ${at_start[$pid]:-0}))
  [ "$grew" -gt "$growth" ] && { growth="$grew"; workspace_pid="$pid"; }
done
describe "image opened, engines ready"
largest_groups "$workspace_pid"

scan_done_since() { tail -n +"$(($1 + 1))" "$WS_LOG" | grep -qE '^summary Local image scan (complete|partial)'; }
peaks=()
for run in $(seq "$runs"); do
  echo 5 >"/proc/$workspace_pid/clear_refs"
  before="$(ws_lines)"
  ws_click find
  e2e_poll 300 scan_done_since "$before" || e2e_fail "the scan did not finish: $(ws_latest summary)"
  settle
  peaks+=("$(awk '/^VmHWM/ { print int($2 / 1024) }' "/proc/$workspace_pid/status")")
  describe "after scan $run (peak ${peaks[-1]} MB)"
done
largest_groups "$workspace_pid"
echo "workspace process: ${at_start[$workspace_pid]:-?} MB shown, peak during each scan: ${peaks[*]} MB (goal: 600 MB)"
[ -z "${BENCH_KEEP_LOG:-}" ] || cp "$WS_LOG" "$BENCH_KEEP_LOG"
