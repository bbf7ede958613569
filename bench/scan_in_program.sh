#!/usr/bin/env bash
# The whole scan in the real program under Xvfb: a 1920x1080 screenshot (terminal text with
# credentials, a QR code, a photo with a face) opened through the open dialog, then "Find
# text" / "Run OCR again" clicked BENCH_RUNS times. Per run: OCR (click to the first
# image-scan status), codes (to the face stage's first status), the face model's loading (to
# its first pass), the face passes (to the summary) and the whole scan (press to summary), all
# by the page's own clock through the workspace test probe, after a pause before each press
# (BENCH_PAUSE seconds, default 5); Debian's tesseract on the same file with the page's
# language data runs between the runs. Also the page's web process: its resident memory
# before each scan and its peak. Prints medians; asserts nothing.
source "$(dirname "$0")/../tests/e2e/lib.sh"
source "$(dirname "$0")/../tests/e2e/workspace_driver.sh"

runs="${BENCH_RUNS:-3}"
shot="$HOME/shots/scan-1080p.png"
mkdir -p "$HOME/shots" "$E2E_TMP/tessdata"
gunzip -c "$E2E_ROOT/ui/node_modules/@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz" >"$E2E_TMP/tessdata/eng.traineddata"
qrencode -s 6 -m 2 -o "$E2E_TMP/qr.png" "WIFI:S:office;T:WPA;P:sup3rs3cret;;"
text=(
  '$ cat .env.production'
  'DATABASE_URL=postgres://deploy:Tr0ub4dor-3@db.internal:5432/orders'
  'STRIPE_SECRET_KEY=sk_live_51HqLyjWDarjtT1zdp7dcXhVk0RvTyMRq'
  'AWS_ACCESS_KEY_ID=AKIAIOSFODNN7Q2WLK9M'
  'AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYzQ8kLmV2'
  'SUPPORT_EMAIL=ops-team@example.com'
  'password: correct-horse-battery-staple'
  '$ npm run deploy -- --region eu-west-1'
  'Deployment finished in 42 seconds.'
)
args=()
for i in "${!text[@]}"; do args+=(-annotate "+40+$((40 + i * 30))" "${text[$i]}"); done
convert -size 1920x1080 xc:'#1e1f22' -font DejaVu-Sans-Mono -pointsize 15 -fill '#d4d4d4' "${args[@]}" \
  "$E2E_TMP/qr.png" -geometry +1600+60 -composite \
  "$E2E_ROOT/tests/fixtures/packaged/astronaut.png" -geometry +1300+500 -composite \
  -strip "PNG24:$shot"

ms_now() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ws_start ../../bench/scan_stage_marks.js
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60

page_pids() { pgrep -f WebKitWebProcess -P "$SNAPVEIL_PID" 2>/dev/null; }
# The workspace page's web process: the largest of the program's web processes (the other
# holds the program's small prepared pages and does not change during a scan).
page_rss_mb() {
  local largest=0 kb
  for pid in $(page_pids); do
    kb="$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)"
    [ "${kb:-0}" -gt "$largest" ] && largest="$kb"
  done
  echo $((largest / 1024))
}

# The page-clock time of the first status of each stage after probe line $1 (scan_stage_marks.js
# reports every change; a stage not seen takes the time of the next one).
stage_marks() {
  local lines
  lines="$(tail -n +"$(($1 + 1))" "$WS_LOG" | grep '^stage ')"
  first() { grep -m1 -- "^stage [0-9]* $1" <<<"$lines" | cut -d' ' -f2; }
  done_at="$(first 'Local image scan')"
  passes_at="$(first 'Scanning visual regions locally')"
  passes_at="${passes_at:-$done_at}"
  faces_at="$(first 'Loading the bundled local face model')"
  faces_at="${faces_at:-$passes_at}"
  codes_at="$(first 'Scanning screenshot for local')"
  codes_at="${codes_at:-$faces_at}"
  press_at="$(first press)"
}

scan_done_since() { tail -n +"$(($1 + 1))" "$WS_LOG" | grep -q '^stage [0-9]* Local image scan (complete|partial)' -E; }

ocr_times=() code_times=() load_times=() pass_times=() whole_times=() native_times=() rss_before=()
for run in $(seq "$runs"); do
  start="$(ms_now)"
  OMP_THREAD_LIMIT=1 tesseract "$shot" - --tessdata-dir "$E2E_TMP/tessdata" -l eng >/dev/null 2>&1
  native_times+=($(($(ms_now) - start)))
  rss_before+=("$(page_rss_mb)")
  # A user looks at the opened screenshot before pressing the button; the engines made ready
  # when it was opened, or after the previous scan, get that moment too.
  sleep "${BENCH_PAUSE:-5}"
  before="$(ws_lines)"
  ws_click find
  e2e_poll 300 scan_done_since "$before" || e2e_fail "the scan did not finish: $(ws_latest summary)"
  stage_marks "$before"
  code_times+=($((faces_at - codes_at)))
  load_times+=($((passes_at - faces_at)))
  pass_times+=($((done_at - passes_at)))
  ocr_times+=($((codes_at - press_at)))
  whole_times+=($((done_at - press_at)))
  echo "run $run: $(ws_latest summary) (page $(page_rss_mb) MB after, ${rss_before[-1]} MB before)"
done

peak=0
for pid in $(page_pids); do
  kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)"
  [ "${kb:-0}" -gt "$peak" ] && peak="$kb"
done
med() { printf '%s\n' "$@" | median; }
ocr="$(med "${ocr_times[@]}")"
whole="$(med "${whole_times[@]}")"
native="$(med "${native_times[@]}")"
echo "program 1920x1080: OCR ${ocr} ms, codes $(med "${code_times[@]}") ms, face model loading $(med "${load_times[@]}") ms," \
  "face passes $(med "${pass_times[@]}") ms, whole scan ${whole} ms (medians of $runs; from the button press, by the page's clock; ${BENCH_PAUSE:-5} s pause before each press);" \
  "native tesseract (same model, between the runs) ${native} ms; OCR $(awk "BEGIN { printf \"%.2f\", $ocr / $native }")x native (goal: 1.5x)," \
  "whole scan $(awk "BEGIN { printf \"%.2f\", $whole / $native }")x native (goal: 2.5x); page process before each scan: ${rss_before[*]} MB," \
  "peak $((peak / 1024)) MB (goal: 600 MB)"
