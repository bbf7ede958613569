#!/usr/bin/env bash
# The scan in the real program: a screenshot with a credential line, a QR code and a face is
# opened through "Choose screenshot" and the open dialog, "Find text" is clicked, and the
# page shows the summary and a finding card for each: the text credential (OCR and text
# rules), the QR code (code worker) and the face (in WebKitGTK on the page thread).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

folder="$HOME/shots"
shot="$folder/release-notes.png"
mkdir -p "$folder"
qrencode -s 6 -m 2 -o "$E2E_TMP/qr.png" "https://example.com/welcome"
convert -size 1100x680 xc:white -font DejaVu-Sans-Mono -pointsize 24 -fill black \
  -annotate +40+50 'AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY' \
  -annotate +40+90 'Deployment finished in 42 seconds.' \
  "$E2E_TMP/qr.png" -geometry +60+200 -composite \
  "$E2E_ROOT/tests/fixtures/packaged/astronaut.png" -geometry +560+140 -composite \
  -strip "PNG24:$shot"

ws_start
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60
[ -z "$(ws_latest page-error)" ] || e2e_fail "opening the screenshot failed: $(ws_latest page-error)"
e2e_pass "the screenshot opened through Choose screenshot and the keyboard-driven dialog"

# An opened file waits for "Find text".
[ -z "$(ws_latest summary)" ] || e2e_fail "a scan started without a click: $(ws_latest summary)"
ws_click find
ws_wait summary '^Local image scan (complete|partial)' 300
summary="$(ws_latest summary)"
[ "$summary" = "Local image scan complete: 1 code region and 1 face-like region found." ] ||
  e2e_fail "scan summary: '$summary' (OCR error: '$(ws_latest ocr-error)')"
e2e_pass "summary: $summary"

cards="$(ws_latest cards)"
has_card() { grep -qE -- "$1" <<<"$cards" || e2e_fail "no finding card /$1/ in $cards"; }
has_card '\["high risk","[^"]*(API key or token|Credential context)'
has_card '\["low risk","QR code or barcode"'
has_card '\["low risk","Face or portrait region"'
e2e_pass "finding cards: $cards"
