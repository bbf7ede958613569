#!/usr/bin/env bash
# A press on a shown overlay counts from where it was made, also while the overlay's page
# cannot take input yet: the page is held busy as the capture reaches it (as on a loaded
# machine), the press is made at 300,300 and the pointer moves on at once. The selection is
# anchored at 300,300 and the region dragged from there is delivered.
export E2E_SCREEN=1920x1080x24
source "$(dirname "$0")/lib.sh"

export SNAPVEIL_TEST_CAPTURE_FILE="$E2E_TMP/delivered.png"
export SNAPVEIL_TEST_PROBE="$E2E_TMP/probe"
mkdir -p "$SNAPVEIL_TEST_PROBE"
overlay_log="$SNAPVEIL_TEST_PROBE/capture-overlay-0.log"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"
{
  cat "$E2E_ROOT/tests/e2e/overlay_selection_probe.js"
  cat <<'JS'
// Holds the page's thread for a while each time a capture reaches it.
window.__SNAPVEIL_DESKTOP__.listen("snapveil:overlay-capture", () => {
  window.webkit.messageHandlers.snapveilProbe.postMessage("busy");
  const until = performance.now() + 6000;
  while (performance.now() < until);
});
JS
} >"$SNAPVEIL_TEST_PROBE/capture-overlay-0.js"

e2e_start_window_manager
e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
e2e_expect_shortcut_held Ctrl+Shift+F10
e2e_poll 60 e2e_has_line "^listening" "$overlay_log" || e2e_fail "the prepared overlay's probe did not start"

xdotool key ctrl+shift+F10
overlay_open() { xdotool search --onlyvisible --name '^Snapveil Screen Capture$' >/dev/null 2>&1; }
e2e_poll 60 overlay_open || e2e_fail "the capture shortcut did not open the overlay"
xdotool mousemove 300 300 mousedown 1 mousemove 337 320
anchored() { e2e_has_line '^selection {"x":300,"y":300,"width":0,"height":0}$' "$overlay_log"; }
e2e_poll 60 anchored || { xdotool mouseup 1; e2e_fail "the selection did not begin where the press was made: $(cat "$overlay_log")"; }
e2e_has_line '^busy' "$overlay_log" || e2e_fail "the page was not held busy"
e2e_pass "a press made while the overlay's page was busy anchors the selection where it was made"

xdotool mousemove 500 400 mousemove 700 500 mouseup 1
delivered() { [ -s "$SNAPVEIL_TEST_CAPTURE_FILE" ]; }
e2e_poll 60 delivered || e2e_fail "the drag delivered no capture: $(cat "$overlay_log")"
[ "$(identify -format '%wx%h' "$SNAPVEIL_TEST_CAPTURE_FILE")" = "400x200" ] ||
  e2e_fail "the delivered region is $(identify -format '%wx%h' "$SNAPVEIL_TEST_CAPTURE_FILE"), expected 400x200"
e2e_pass "the region dragged from the press is delivered"
