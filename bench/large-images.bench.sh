#!/usr/bin/env bash
# Large images in the real program under Xvfb. A 1920 x 20,000 scrolled page (white, with a
# credential line near its far end) opened through the open dialog and scanned BENCH_RUNS
# times (default 2): the OCR stage (press of the scan button to the first image-scan status)
# and the whole scan (press to summary) by the page's own clock, and the peak resident memory
# of the program's process (where the native reader works) and of the page's web process.
# Then a 16,384 x 16,384 PNG (818 KB) on the clipboard, pasted: the time from the key press
# to the page's refusal by its size, and the program's peak and resident memory before and after.
# Prints figures; asserts nothing.
source "$(dirname "$0")/../tests/e2e/lib.sh"
source "$(dirname "$0")/../tests/e2e/workspace_driver.sh"

runs="${BENCH_RUNS:-2}"
shot="$HOME/shots/scrolled-page.png"
mkdir -p "$(dirname "$shot")"
python3 "$E2E_ROOT/tests/e2e/white_page_png.py" "$shot" 1920 20000 10 'Release notes, continued below' \
  19880 'AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY'
huge="$E2E_TMP/huge.png"
python3 "$E2E_ROOT/tests/e2e/white_page_png.py" "$huge" 16384 16384

ms_now() { echo $(($(date +%s%N) / 1000000)); }
peak_mb() { awk '/^VmHWM/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || echo 0; }
resident_mb() { awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || echo 0; }
page_peak_mb() {
  local largest=0 mb
  for pid in $(pgrep -f WebKitWebProcess -P "$SNAPVEIL_PID" 2>/dev/null); do
    mb="$(peak_mb "$pid")"
    [ "${mb:-0}" -gt "$largest" ] && largest="$mb"
  done
  echo "$largest"
}
stage_at() { tail -n +"$(($1 + 1))" "$WS_LOG" | grep -m1 -E -- "^stage [0-9]+ $2" | cut -d' ' -f2; }
scan_ended_since() { tail -n +"$(($1 + 1))" "$WS_LOG" | grep -qE '^(stage [0-9]+ Local image scan (complete|partial)|ocr-error .)'; }

ws_start ../../bench/scan_stage_marks.js
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 120
ws_wait_page_running
program_before="$(peak_mb "$SNAPVEIL_PID")"
for run in $(seq "$runs"); do
  sleep "${BENCH_PAUSE:-5}"
  before="$(ws_lines)"
  ws_click find
  e2e_poll 900 scan_ended_since "$before" || e2e_fail "the scan did not finish: $(ws_latest summary)"
  press="$(stage_at "$before" press)"
  ocr="$(stage_at "$before" 'Scanning screenshot for local')"
  done_at="$(stage_at "$before" 'Local image scan')"
  if [ -n "$(ws_latest ocr-error)" ]; then
    echo "1920x20000 run $run: OCR failed: $(ws_latest ocr-error); program peak $(peak_mb "$SNAPVEIL_PID") MB, page peak $(page_peak_mb) MB"
    continue
  fi
  echo "1920x20000 run $run: OCR $((ocr - press)) ms, whole scan $((done_at - press)) ms; $(ws_latest summary);" \
    "cards $(ws_latest cards); program peak $(peak_mb "$SNAPVEIL_PID") MB (${program_before} MB once the image was open), page peak $(page_peak_mb) MB"
done

before_mb="$(peak_mb "$SNAPVEIL_PID")"
before_rss="$(resident_mb "$SNAPVEIL_PID")"
xclip -selection clipboard -t image/png -i "$huge"
xdotool windowactivate --sync "$WS_WINDOW" 2>/dev/null || xdotool windowfocus --sync "$WS_WINDOW"
pasted="$(ms_now)"
xdotool key ctrl+v
e2e_poll 120 ws_matches page-error 'dimensions' || e2e_fail "no refusal: $(ws_latest page-error)"
echo "clipboard 16384x16384 PNG ($(($(stat -c %s "$huge") / 1024)) KB): refused in $(($(ms_now) - pasted)) ms" \
  "(key press to the page's error line, through the probe's 100 ms sampling); program peak ${before_mb} MB before, $(peak_mb "$SNAPVEIL_PID") MB after;" \
  "program resident ${before_rss} MB before, $(resident_mb "$SNAPVEIL_PID") MB after"
