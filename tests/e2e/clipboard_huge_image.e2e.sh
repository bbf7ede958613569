#!/usr/bin/env bash
# Images pasted from the desktop clipboard into the real program. A 16,384 x 16,384 PNG, a
# few hundred kilobytes of data, is refused by its size without its pixels ever being decoded:
# the program's peak memory stays where it was. An ordinary screenshot still pastes.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

huge="$E2E_TMP/huge.png"
python3 "$E2E_ROOT/tests/e2e/white_page_png.py" "$huge" 16384 16384
small="$E2E_TMP/small.png"
convert -size 640x360 xc:white -font DejaVu-Sans-Mono -pointsize 20 -fill black -annotate +20+40 'pasted' "PNG24:$small"

peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$SNAPVEIL_PID/status"; }
ms_now() { echo $(($(date +%s%N) / 1000000)); }
paste_clipboard() {
  xclip -selection clipboard -t image/png -i "$1"
  xdotool windowactivate --sync "$WS_WINDOW" 2>/dev/null || xdotool windowfocus --sync "$WS_WINDOW"
  xdotool key ctrl+v
}

ws_start
ws_calibrate
before_kb="$(peak_kb)"
pasted_at="$(ms_now)"
paste_clipboard "$huge"
ws_wait page-error '^The screenshot dimensions are invalid\.$' 120
refused_ms=$(($(ms_now) - pasted_at))
after_kb="$(peak_kb)"
[ "$(ws_latest box:image)" = none ] || [ -z "$(ws_latest box:image)" ] || e2e_fail "the huge image was loaded: $(ws_latest box:image)"
# Its pixels alone are a gigabyte; the data and the page's work are a few megabytes.
[ $((after_kb - before_kb)) -lt $((128 * 1024)) ] ||
  e2e_fail "the program's peak memory grew from $((before_kb / 1024)) MB to $((after_kb / 1024)) MB for a refused image"
e2e_pass "a $(($(stat -c %s "$huge") / 1024)) KB PNG of 16384x16384 refused by its size in ${refused_ms} ms; program peak $((before_kb / 1024)) MB before, $((after_kb / 1024)) MB after"

paste_clipboard "$small"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60
[ -z "$(ws_latest page-error)" ] || e2e_fail "the ordinary paste left the error: $(ws_latest page-error)"
e2e_pass "an ordinary clipboard screenshot still pastes"
