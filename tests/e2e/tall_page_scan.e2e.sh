#!/usr/bin/env bash
# A long scrolled page, 1920 x 20,000 pixels (past what the native reader reads in one go),
# opened and scanned in the real program: the progress block shows the reader's percentages
# while it reads, and the page is read to its far end, where the credential planted there is
# flagged. A scan cancelled while it reads the lines of the lower part ends at once, and the
# next one reads the page again. (The page's blank upper part reads in moments on a fast
# machine, too fast to be seen here: its bands' progress is checked where the bands are read.)
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

shot="$HOME/shots/scrolled-page.png"
mkdir -p "$(dirname "$shot")"
lines=()
for ((row = 13000; row < 19800; row += 100)); do
  lines+=("$row" "Release note $row: the build keeps its settings between sessions")
done
python3 "$E2E_ROOT/tests/e2e/white_page_png.py" "$shot" 1920 20000 10 'Release notes, continued below' \
  "${lines[@]}" 19880 'AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY'

ws_start
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
# The page checks and decodes all 20,000 rows before it shows the image, on a loaded machine
# for minutes.
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' "$WS_BUSY"
ws_wait_page_running
# The scan controls lie below the fold; End scrolls there without the wheel's small steps.
xdotool windowactivate --sync "$WS_WINDOW" 2>/dev/null || xdotool windowfocus --sync "$WS_WINDOW"
xdotool key End
e2e_poll "$WS_BUSY" ws_in_view find || e2e_fail "End did not bring the scan button into view: $(ws_latest box:find)"
[ -z "$(ws_latest page-error)" ] || e2e_fail "opening the page failed: $(ws_latest page-error)"

ws_click find
ws_wait ocr-progress '^recognizing text[1-9][0-9]?%$' 300
e2e_pass "the reader's progress shows while it reads"
ws_wait summary '^Local image scan (complete|partial)' 600
[ -z "$(ws_latest ocr-error)" ] || e2e_fail "OCR failed: $(ws_latest ocr-error)"
cards="$(ws_latest cards)"
grep -qE '\["high risk","[^"]*(API key or token|Credential context)' <<<"$cards" ||
  e2e_fail "the credential at the far end was not flagged: $cards (text: $(ws_latest ocr-text))"
e2e_pass "the credential near the far end is flagged: $cards"

# "Run OCR again", cancelled while the reader works; then read again to the end.
ws_click find
ws_wait ocr-progress '^recognizing text[0-9]+%$' 300
ws_click cancel
ws_wait ocr-progress '^$' 30
# The probe samples the status line and the text every 100 ms, after the progress block's
# change: the cancelled scan's status goes with the block.
cancelled() { [ "$(ws_latest ocr-text)" = '""' ] && [ -z "$(ws_latest summary)" ]; }
e2e_poll 5 cancelled ||
  e2e_fail "the scan was not cancelled: its result shows (summary: $(ws_latest summary))"
[ -z "$(ws_latest ocr-error)" ] || e2e_fail "the cancel showed an error: $(ws_latest ocr-error)"
ws_click find
ws_wait summary '^Local image scan (complete|partial)' 600
grep -qE '\["high risk"' <<<"$(ws_latest cards)" || e2e_fail "the scan after the cancel lost the credential: $(ws_latest cards)"
e2e_pass "a cancelled scan ended and the next one read the page to its end"
