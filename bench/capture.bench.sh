#!/usr/bin/env bash
# Capture timings on an Xvfb desktop of two 1920x1080 displays side by side, with the
# end-to-end harness (its screen widened to 3840x1080):
#   - from the capture request (the capture shortcut, main window visible) to every
#     overlay window shown, through the real program;
#   - capture_displays with PNG encoding, and compose_region of the whole desktop
#     (build/snapveil_capture_bench, the program's own X11 capture);
#   - as a reference, the whole-process time of ImageMagick's `import -window root`.
# Prints medians; asserts no time. Set BENCH_RUNS to change the number of runs (default 7).
export E2E_SCREEN=3840x1080x24
source "$(dirname "$0")/../tests/e2e/lib.sh"
runs="${BENCH_RUNS:-7}"

xrandr --setmonitor '*LEFT' 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null
# Something to encode that is not one flat colour: a wallpaper on the left display,
# lines of text on the right one. ImageMagick's display answers 1 even when it has set
# the root background, so the result is checked by its colours instead.
convert -size 1920x1080 plasma:steelblue-white -seed 7 \
  \( -size 1920x1080 xc:white -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 18 -fill '#1f2937' \
     -annotate +40+60 "$(for i in $(seq 1 40); do echo "Line $i: DATABASE_URL=postgres://app:s3cret@db.internal:5432/main  status=ok"; done)" \) \
  +append "$E2E_TMP/desktop.png"
display -window root "$E2E_TMP/desktop.png" || true
painted() { [ "$(import -window root -format '%k' info:)" -gt 1000 ]; }
e2e_poll 30 painted || e2e_fail "the desktop background was not painted"

echo "two displays of 1920x1080 (Xvfb $DISPLAY)"
"$E2E_ROOT/build/snapveil_capture_bench" || e2e_fail "the capture bench driver failed"

for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  import -window root "$E2E_TMP/import.png"
  echo $((($(date +%s%N) - start) / 1000000))
done | sort -n | awk -v runs="$runs" '{ t[NR] = $1 } END {
  printf "reference: import -window root, whole process: median %d ms of %d\n", t[int((NR + 1) / 2)], runs }'

e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"
shortcut_grabbed() { python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" held ctrl+shift F10; }
e2e_poll 60 shortcut_grabbed || e2e_fail "the capture shortcut was never grabbed"
python3 "$(dirname "$0")/shortcut_timer.py" overlays "$window" 2 "$runs" >"$E2E_ARTIFACTS/times.txt" ||
  e2e_fail "the capture did not show its overlays"
sort -n "$E2E_ARTIFACTS/times.txt" | awk '{ t[NR] = $1 } END {
  printf "capture request to every overlay shown (shortcut, main window visible, so with its 180 ms settle): median %.1f ms (min %.1f, max %.1f, %d runs)\n", t[int((NR + 1) / 2)], t[1], t[NR], NR }'
