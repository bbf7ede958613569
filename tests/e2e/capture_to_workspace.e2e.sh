#!/usr/bin/env bash
# A captured region opens in the workspace and is scanned at once. The desktop shows a
# credential line in a large clear font. First the page's own capture action ("Capture
# screenshot region" in the settings dialog) starts a capture while the main window is
# in view; then the capture shortcut starts one while the main window is hidden in the
# tray. Each time a drag over the line selects it, and the main page shows the region,
# the status "Captured region opened in editor; scanning automatically." and, once the
# scan has finished, the credential among its findings. The pages are watched through
# the test probe (SNAPVEIL_TEST_PROBE, see src/platform/gtk/test_probe.h).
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
# The main page: starts the first capture with its own capture action, then follows two
# captures into the workspace, reporting each image, the end of its scan, the findings
# and the capture status line, every line prefixed with the capture's number.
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
  const open_settings = async () =>
    (await until("the settings button", () => document.querySelector('button[aria-label="Open integrations settings"]'), 60)).click();
  const file_name = () => document.querySelector(".file-copy strong")?.textContent ?? "";

  const follow_capture = async (n, previous) => {
    const image = await until(`capture ${n} in the workspace`, () => {
      const img = document.querySelector(".image-stage img");
      return img && img.complete && img.naturalWidth > 0 && file_name() !== previous ? img : null;
    }, 120);
    report(`${n} image ${image.naturalWidth}x${image.naturalHeight} ${file_name()}`);
    // Nobody presses "Find text": a scan that ends here started by itself.
    await until(`the scan of capture ${n}`, () => {
      const title = document.querySelector(".next-step strong");
      return document.querySelector(".ocr-error") || (title && title.textContent === "OCR finished");
    }, 300);
    const error = document.querySelector(".ocr-error");
    report(`${n} scan ${error ? error.textContent : "finished"}`);
    for (const card of document.querySelectorAll(".detection-card")) {
      report(`${n} finding ${card.querySelector(".category-label").textContent} | ${card.querySelector(".detection-value").textContent}`);
    }
    await open_settings();
    const status = await until("the capture status", () => document.querySelector(".integration-group .integration-message"), 30);
    report(`${n} status ${status.textContent}`);
    return file_name();
  };

  try {
    await open_settings();
    (await until("the capture button", () => button_with_text("Capture screenshot region"), 30)).click();
    report("capture-requested");
    const first = await follow_capture(1, "");
    await follow_capture(2, first);
    report("done");
  } catch (error) {
    report("failed " + String(error));
  }
})();
JS
# The first overlay reports each selection the native side broadcasts.
cp "$E2E_ROOT/tests/e2e/overlay_selection_probe.js" "$probe/capture-overlay-0.js"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"

e2e_start_snapveil
main_window="$(e2e_wait_for_window Snapveil)"
E2E_PROBE_LOG="$probe/main.log"
log="$E2E_PROBE_LOG"
overlay_log="$probe/capture-overlay-0.log"
probe_failed() { e2e_has_line "^failed" && e2e_fail "$(cat "$log")"; return 0; }

overlay_count() { xdotool search --onlyvisible --name "^$OVERLAY_TITLE\$" 2>/dev/null | wc -l; }
overlays_open() { [ "$(overlay_count)" -eq 2 ]; }
overlays_gone() { [ "$(overlay_count)" -eq 0 ]; }
main_shown() { xwininfo -id "$main_window" | grep -q IsViewable; }
# The overlay page has drawn its frozen picture: white dimmed by the veil, not the dark page background.
overlay_drawn() {
  e2e_screenshot "$E2E_ARTIFACTS/overlay.png"
  local r g b
  IFS=, read -r r g b <<<"$(e2e_pixel "$E2E_ARTIFACTS/overlay.png" 100 100)"
  [ "$r" -gt 80 ] && [ "$g" -gt 80 ] && [ "$b" -gt 80 ]
}

# Drags from X1,Y1 to X2,Y2 on the open overlays once their page has drawn the frozen
# desktop (e2e_drag_selection). The first overlay's log holds only this capture's lines: the
# caller removes it before the capture starts.
drag_region() {
  local x1="$1" y1="$2" x2="$3" y2="$4" what="$5"
  e2e_poll 60 overlays_open || e2e_fail "$what opened $(overlay_count) overlays, expected 2"
  e2e_poll 60 overlay_drawn || e2e_fail "$what: the overlay page did not show the frozen desktop"
  e2e_drag_selection "$overlay_log" "$x1" "$y1" "$x2" "$y2"
  e2e_poll 30 overlays_gone || e2e_fail "$what: overlays stayed open after the drag"
}

# Checks capture N of the probe's log: the image size, the finished scan with the
# credential among the findings, and the status line.
check_capture() {
  local n="$1" size="$2" what="$3"
  finished() { e2e_has_line "^$n status " || e2e_has_line "^failed"; }
  e2e_poll 360 finished || e2e_fail "$what: the page did not follow the capture: $(cat "$log" 2>/dev/null)"
  probe_failed
  grep -Eq "^$n image $size Snapveil-capture-[0-9]+\\.png\$" "$log" ||
    e2e_fail "$what: the workspace shows $(grep "^$n image" "$log"), expected a $size region"
  grep -q "^$n scan finished\$" "$log" || e2e_fail "$what: the scan did not finish: $(grep "^$n scan" "$log")"
  grep -Eq "^$n finding ([^|]* · )?Password-like value( · [^|]*)? \\| $SECRET\$" "$log" ||
    e2e_fail "$what: the credential is not among the findings: $(grep "^$n finding" "$log" || echo none)"
  grep -q "^$n status Captured region opened in editor; scanning automatically\\.\$" "$log" ||
    e2e_fail "$what: capture status: $(grep "^$n status" "$log")"
}

# --- the page's capture action, main window in view -------------------------------------
e2e_poll 60 e2e_has_line "^capture-requested" || e2e_fail "the page did not request a capture: $(cat "$log" 2>/dev/null)"
# The main window lies over the credential line; it must be hidden before the displays
# are frozen, or the line would not be in the picture.
drag_region 220 470 1020 600 "the page's capture action"
e2e_poll 30 main_shown || e2e_fail "the main window was not shown after the capture"
check_capture 1 800x130 "the page's capture action"
e2e_pass "a capture from the page opens in the workspace, is scanned at once and the credential is found"

# --- the capture shortcut, main window hidden in the tray --------------------------------
e2e_start_tray_host
e2e_wait_tray_icon
python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" close "$main_window"
main_hidden() { ! main_shown; }
e2e_poll 30 main_hidden || e2e_fail "closing did not hide the main window in the tray"
e2e_expect_shortcut_held Ctrl+Shift+F10
rm -f "$overlay_log"
xdotool key ctrl+shift+F10
drag_region 240 490 1000 590 "the shortcut"
e2e_poll 30 main_shown || e2e_fail "the main window did not come back from the tray with the capture"
check_capture 2 760x100 "the shortcut"
e2e_pass "a capture from the shortcut brings the main window back from the tray, opened and scanned"
