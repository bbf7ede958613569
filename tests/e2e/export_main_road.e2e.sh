#!/usr/bin/env bash
# The main road in the real program: open a screenshot with a credential, scan it, let
# auto-redaction mask the credential, draw one more mask with a real pointer drag, tick the
# preview review and export through the save dialog over a longer existing file. The
# written PNG must be the source with exactly the masks' pixels opaque black, carry no text
# chunks, and end at its IEND (nothing left of the older file).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

folder="$HOME/shots"
shot="$folder/deploy-console.png"
prefix_only="$E2E_TMP/prefix-only.png"
out="$folder/deploy-console-redacted.png"
mkdir -p "$folder"
# Colourful content all over, so that a pixel changed outside the masks shows, and a text
# chunk that must not reach the export. The second render lacks only the password: the
# pixels that differ are the credential's glyphs.
render() {
  convert -size 960x420 gradient:'#f4f7fb-#c9d8ea' -font DejaVu-Sans-Mono -pointsize 24 -fill '#1b2430' \
    -annotate +40+60 "$1" \
    -annotate +40+100 'Deployment finished in 42 seconds.' \
    -fill '#2d6cdf' -draw 'rectangle 520,200 900,380' \
    -fill '#ffffff' -annotate +560+300 'Customer: Jane Roe' \
    -define png:exclude-chunks=gAMA,cHRM,bKGD,tIME,date -set comment 'owner jane@corp.example' "PNG24:$2"
}
render 'password: Hunter2-Correct-Horse-Staple' "$shot"
grep -q tEXt "$shot" || e2e_fail "the fixture lost its text chunk"
render 'password: ' "$prefix_only"
head -c 4194304 /dev/urandom >"$out"

ws_start
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60
ws_click find
ws_wait summary '^Local image scan complete' 300
ws_matches cards '^\[\["high risk","[^"]*",' || e2e_fail "no credential finding; cards $(ws_latest cards), text $(ws_latest ocr-text)"
ws_wait cards '^\[\["high risk","[^"]*","review-redact"\]' 60
ws_wait mask-rows '^\["Automatically redacted finding"\]$' 60
e2e_pass "the scan found the credential and auto-redaction masked it: $(ws_latest cards)"

# Draw a rectangle over the customer panel (image pixels 540..880 x 220..360).
ws_click draw
ws_wait drawing true 30
ws_reveal image
read -r x1 y1 <<<"$(ws_point image "$(awk 'BEGIN{print 540/960}')" "$(awk 'BEGIN{print 220/420}')")"
read -r x2 y2 <<<"$(ws_point image "$(awk 'BEGIN{print 880/960}')" "$(awk 'BEGIN{print 360/420}')")"
xdotool mousemove "$x1" "$y1" mousedown 1
xdotool mousemove "$(((x1 + x2) / 2))" "$(((y1 + y2) / 2))"
xdotool mousemove "$x2" "$y2" mouseup 1
ws_wait mask-rows '^\["Automatically redacted finding","Manual rectangle 2"\]$' 30
masks="$(ws_latest masks)"
# The drag ran from image pixel (540, 220) to (880, 360), give or take a screen pixel.
/usr/bin/python3 -c '
import json, sys
x, y, w, h = json.loads(sys.argv[1])[1]
sys.exit(0 if max(abs(x - 540), abs(y - 220), abs(x + w - 880), abs(y + h - 360)) <= 3 else 1)' "$masks" ||
  e2e_fail "the drawn mask does not follow the drag: $masks"
e2e_pass "a pointer drag added a manual mask: $masks"

ws_wait box:check '^[0-9-]+ [0-9-]+ [1-9]' 60
ws_click check
ws_wait checked true 30
ws_wait download-enabled true 30
ws_click download
# The chooser asks before it replaces the existing file (a window of its own beside the
# main window and the chooser); it is answered "Replace" (Alt+R).
confirm=""
confirm_shown() {
  confirm="$(xdotool search --onlyvisible --pid "$SNAPVEIL_PID" 2>/dev/null | while read -r id; do
    [ "$id" != "$WS_WINDOW" ] && [ "$(xdotool getwindowname "$id")" != "Save redacted screenshot" ] && echo "$id"
  done | head -n 1)"
  [ -n "$confirm" ]
}
e2e_answer_chooser "Save redacted screenshot" "$out" confirm_shown
xdotool windowactivate --sync "$confirm" 2>/dev/null || xdotool windowfocus --sync "$confirm"
xdotool key alt+r
ws_wait export '.+' 60
[ -z "$(ws_latest editor-error)" ] || e2e_fail "export failed: $(ws_latest editor-error)"
e2e_pass "exported through the save dialog over an existing file: $(ws_latest export)"

/usr/bin/python3 "$E2E_ROOT/tests/e2e/check_redacted_png.py" "$out" "$shot" "$masks" "$prefix_only" "$shot" ||
  e2e_fail "the written PNG is not the source with exactly the masks blackened"
e2e_pass "the written PNG holds exactly the source and the opaque masks, no text chunks, nothing after IEND"
