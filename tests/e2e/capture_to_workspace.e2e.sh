#!/usr/bin/env bash
# A captured region opens in the workspace and is scanned at once: the desktop shows a
# credential line in a large clear font, the page's own capture action ("Capture
# screenshot region" in the settings dialog) starts the capture, a drag over the line
# selects it, and the main page shows the region, the status "Captured region opened in
# editor; scanning automatically." and, once the scan has finished, the credential among
# its findings. The page is watched through the test probe (SNAPVEIL_TEST_PROBE, see
# src/platform/gtk/test_probe.h).
source "$(dirname "$0")/lib.sh"

SECRET="Hunter2Sunrise77"
OVERLAY_TITLE="Snapveil Screen Capture"

e2e_two_monitors
# The whole desktop white, with the credential line on the left (primary) display: a
# bitmap as the root background, so it repaints at once when windows go.
convert -size 2560x1080 xc:white -font /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf -pointsize 40 \
  -fill black -annotate +260+540 "password=$SECRET" -threshold 50% "$E2E_TMP/desktop.xbm"
xsetroot -bitmap "$E2E_TMP/desktop.xbm" -fg black -bg white

probe="$E2E_TMP/probe"
mkdir -p "$probe"
export SNAPVEIL_TEST_PROBE="$probe"
cat >"$probe/main.js" <<'JS'
(async () => {
  const report = (line) => window.webkit.messageHandlers.snapveilProbe.postMessage(String(line));
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Polls `find` until it gives something; the bound is generous, never a wait by itself.
  const until = async (what, find, seconds) => {
    const deadline = performance.now() + seconds * 1000;
    for (;;) {
      const found = find();
      if (found) return found;
      if (performance.now() > deadline) throw new Error("timed out waiting for " + what);
      await pause(100);
    }
  };
  const button_with_text = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.includes(text));
  const open_settings = () =>
    until("the settings button", () => document.querySelector('button[aria-label="Open integrations settings"]'), 60).then(
      (button) => button.click(),
    );
  try {
    await open_settings();
    (await until("the capture button", () => button_with_text("Capture screenshot region"), 30)).click();
    report("capture-requested");

    const image = await until("the captured image", () => {
      const img = document.querySelector(".image-stage img");
      return img && img.complete && img.naturalWidth > 0 ? img : null;
    }, 120);
    report("image " + image.naturalWidth + "x" + image.naturalHeight + " " + document.querySelector(".file-copy strong").textContent);
    await until("the scan to start", () => document.querySelector(".ocr-progress, .detection-review, .ocr-error"), 120);
    report("scan-started");
    await until("the scan to finish", () => {
      const title = document.querySelector(".next-step strong");
      return title && title.textContent !== "Reading screenshot text" && !document.querySelector(".ocr-progress");
    }, 300);
    report("scan-title " + document.querySelector(".next-step strong").textContent);
    const error = document.querySelector(".ocr-error");
    if (error) report("scan-error " + error.textContent);
    for (const card of document.querySelectorAll(".detection-card")) {
      report("finding " + card.querySelector(".category-label").textContent + " | " + card.querySelector(".detection-value").textContent);
    }

    await open_settings();
    const status = await until("the capture status", () => document.querySelector(".integration-group .integration-message"), 30);
    report("status " + status.textContent);
    report("done");
  } catch (error) {
    report("failed " + String(error));
  }
})();
JS

# The first overlay reports each selection the native side broadcasts.
cat >"$probe/capture-overlay-0.js" <<'JS'
(async () => {
  const report = (line) => window.webkit.messageHandlers.snapveilProbe.postMessage(String(line));
  await window.__SNAPVEIL_DESKTOP__.listen("snapveil:overlay-selection", (event) =>
    report("selection " + JSON.stringify(event.payload)),
  );
  report("listening");
})();
JS

e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
log="$probe/main.log"
overlay_log="$probe/capture-overlay-0.log"
has_line() { local file="${2:-$log}"; [ -f "$file" ] && grep -q -- "$1" "$file"; }
probe_failed() { has_line "^failed" && e2e_fail "$(cat "$log")"; return 0; }

e2e_poll 60 has_line "^capture-requested" || e2e_fail "the page did not request a capture: $(cat "$log" 2>/dev/null)"

overlay_count() { xdotool search --onlyvisible --name "^$OVERLAY_TITLE\$" 2>/dev/null | wc -l; }
overlays_open() { [ "$(overlay_count)" -eq 2 ]; }
overlays_gone() { [ "$(overlay_count)" -eq 0 ]; }
# The overlay page has drawn its frozen picture: white dimmed by the veil, not the dark page background.
overlay_drawn() {
  e2e_screenshot "$E2E_ARTIFACTS/overlay.png"
  local r g b
  IFS=, read -r r g b <<<"$(e2e_pixel "$E2E_ARTIFACTS/overlay.png" 100 100)"
  [ "$r" -gt 80 ] && [ "$g" -gt 80 ] && [ "$b" -gt 80 ]
}
e2e_poll 60 overlays_open || e2e_fail "the page's capture action opened $(overlay_count) overlays, expected 2"
e2e_poll 60 overlay_drawn || e2e_fail "the overlay page did not show the frozen desktop"
e2e_poll 30 has_line "^listening" "$overlay_log" || e2e_fail "the first overlay's probe did not start"

# A drag from 220,470 to 1020,600: the whole credential line with a margin around it.
# The main window lay over that line before the capture; it must be hidden before the
# displays are frozen, or the line would not be in the picture.
# The native side anchors the drag where the pointer is when the press reaches it, so
# the pointer moves on only once the press has been broadcast as anchored at 220,470.
xdotool mousemove 220 470 mousedown 1
anchored='^selection {"x":220,"y":470,"width":0,"height":0}$'
e2e_poll 30 has_line "$anchored" "$overlay_log" || e2e_fail "the drag did not begin at 220,470: $(cat "$overlay_log" 2>/dev/null)"
for x in 400 700 1000; do xdotool mousemove "$x" 580; done
xdotool mousemove 1020 600 mouseup 1
e2e_poll 30 overlays_gone || e2e_fail "overlays stayed open after the drag"
e2e_pass "the page's capture action opened the overlays and the drag closed them"

e2e_poll 60 has_line "^image " || { probe_failed; e2e_fail "no image reached the workspace: $(cat "$log")"; }
grep -Eq '^image 800x130 Snapveil-capture-[0-9]+\.png$' "$log" ||
  e2e_fail "workspace shows $(grep -m1 '^image ' "$log"), expected the 800x130 region"
e2e_poll 120 has_line "^scan-started" || { probe_failed; e2e_fail "the scan did not start by itself: $(cat "$log")"; }
e2e_pass "the captured region opened in the workspace and the scan started by itself"

e2e_poll 360 has_line "^done" || { probe_failed; e2e_fail "the page did not finish: $(cat "$log")"; }
probe_failed
has_line "^scan-error" && e2e_fail "the scan failed: $(grep '^scan-error' "$log")"
grep -q '^scan-title OCR finished$' "$log" || e2e_fail "the scan did not finish: $(cat "$log")"
grep -Eq "^finding ([^|]* · )?Password-like value( · [^|]*)? \| $SECRET\$" "$log" ||
  e2e_fail "the credential is not among the findings: $(grep '^finding' "$log" || echo none)"
e2e_pass "the scan finished with the credential among the findings"

grep -q '^status Captured region opened in editor; scanning automatically\.$' "$log" ||
  e2e_fail "capture status: $(grep '^status' "$log")"
e2e_pass "the capture status line tells the region opened and is being scanned"
