#!/usr/bin/env bash
# The whole scan in the real program under Xvfb: a 1920x1080 screenshot (terminal text with
# credentials, a QR code, a photo with a face) opened through the open dialog, then "Find
# text" / "Run OCR again" clicked BENCH_RUNS times. Per run: OCR (click to the first
# image-scan status), codes and faces (from there to the summary) and the whole scan, read
# from the page through the workspace test probe; Debian's tesseract on the same file with
# the page's language data runs between the runs. Also the peak resident memory of the
# page's web process. Prints medians; asserts nothing.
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

ws_start
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60

ocr_times=() rest_times=() whole_times=() native_times=()
for run in $(seq "$runs"); do
  start="$(ms_now)"
  OMP_THREAD_LIMIT=1 tesseract "$shot" - --tessdata-dir "$E2E_TMP/tessdata" -l eng >/dev/null 2>&1
  native_times+=($(($(ms_now) - start)))
  start="$(ms_now)"
  ws_click find
  ws_wait summary '^(Scanning|Loading).' 300
  ocr_done="$(ms_now)"
  ws_wait summary '^Local image scan (complete|partial)' 300
  done_at="$(ms_now)"
  ocr_times+=($((ocr_done - start)))
  rest_times+=($((done_at - ocr_done)))
  whole_times+=($((done_at - start)))
  echo "run $run: $(ws_latest summary)"
done

peak=0
for pid in $(pgrep -f WebKitWebProcess -P "$SNAPVEIL_PID" 2>/dev/null); do
  kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)"
  [ "${kb:-0}" -gt "$peak" ] && peak="$kb"
done
ocr="$(printf '%s\n' "${ocr_times[@]}" | median)"
rest="$(printf '%s\n' "${rest_times[@]}" | median)"
whole="$(printf '%s\n' "${whole_times[@]}" | median)"
native="$(printf '%s\n' "${native_times[@]}" | median)"
echo "program 1920x1080: OCR ${ocr} ms, codes and faces ${rest} ms, whole scan ${whole} ms (medians of $runs, probe sampled every 0.1 s);" \
  "native tesseract (same model, between the runs) ${native} ms; OCR $(awk "BEGIN { printf \"%.2f\", $ocr / $native }")x native (goal: 1.5x)," \
  "whole scan $(awk "BEGIN { printf \"%.2f\", $whole / $native }")x native (goal: 2.5x); page process peak $((peak / 1024)) MB (goal: 600 MB)"
