#!/usr/bin/env bash
# Region capture across two displays: one overlay exactly over each display (their pages in
# the main page's web process), a drag over the seam, Escape, Enter and "Full desktop". The left display is painted red and the
# right one blue (a root background, so it repaints at once when the overlays go).
# Delivered captures are read through the test-run hook SNAPVEIL_TEST_CAPTURE_FILE.
source "$(dirname "$0")/lib.sh"

e2e_two_monitors
# A 2560x1 bitmap tiled down the root: 1920 set bits (red) then 640 clear bits (blue).
python3 -c '
row = [0xFF] * 240 + [0x00] * 80
print("#define seam_width 2560\n#define seam_height 1\nstatic unsigned char seam_bits[] = {")
print(",".join("0x%02x" % b for b in row) + "};")
' >"$E2E_TMP/seam.xbm"
xsetroot -bitmap "$E2E_TMP/seam.xbm" -fg '#ff0000' -bg '#0000ff'

export SNAPVEIL_TEST_CAPTURE_FILE="$E2E_TMP/delivered.png"
# The first overlay reports each selection the native side broadcasts (test probe, see
# src/platform/gtk/test_probe.h).
export SNAPVEIL_TEST_PROBE="$E2E_TMP/probe"
mkdir -p "$SNAPVEIL_TEST_PROBE"
overlay_log="$SNAPVEIL_TEST_PROBE/capture-overlay-0.log"
cp "$E2E_ROOT/tests/e2e/overlay_selection_probe.js" "$SNAPVEIL_TEST_PROBE/capture-overlay-0.js"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"
e2e_start_snapveil
main_window="$(e2e_wait_for_window Snapveil)"
# The shortcut is grabbed shortly after start-up; a press before that would be lost.
e2e_expect_shortcut_held Ctrl+Shift+F10

OVERLAY_TITLE="Snapveil Screen Capture"

# The capture shortcut (the default Ctrl+Shift+F10), grabbed on the root window.
trigger_capture() {
  rm -f "$SNAPVEIL_TEST_CAPTURE_FILE"
  xdotool key ctrl+shift+F10
}

overlay_ids() { xdotool search --onlyvisible --name "^$OVERLAY_TITLE\$" 2>/dev/null || true; }

# Each overlay window's geometry, sorted: "X,Y,WxH" lines.
overlay_geometries() {
  local id X Y WIDTH HEIGHT
  for id in $(overlay_ids); do
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    echo "$X,$Y,${WIDTH}x${HEIGHT}"
  done | sort
}

expected_geometries="$(printf '0,0,1920x1080\n1920,0,640x1080')"
overlays_placed() { [ "$(overlay_geometries)" = "$expected_geometries" ]; }
overlays_gone() { [ -z "$(overlay_ids)" ]; }
main_shown() { [ -n "$(e2e_visible_window Snapveil)" ]; }
delivered() { [ -s "$SNAPVEIL_TEST_CAPTURE_FILE" ]; }
# The overlay page has drawn its frozen picture: a dimmed red under the veil.
overlay_drawn() {
  e2e_screenshot "$E2E_ARTIFACTS/overlay.png"
  local r g b
  IFS=, read -r r g b <<<"$(e2e_pixel "$E2E_ARTIFACTS/overlay.png" 400 900)"
  [ "$r" -gt 100 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]
}

open_capture() {
  trigger_capture
  e2e_poll 60 overlays_placed || e2e_fail "overlays are not placed over the displays: $(overlay_geometries | tr '\n' ' ')"
  e2e_poll 60 overlay_drawn || e2e_fail "the overlay page did not show the frozen display"
}

png_size() { identify -format '%wx%h' "$1"; }

# --- drag across the seam ---------------------------------------------------------------
open_capture
e2e_pass "one overlay exactly over each display"
# The main page and both overlay pages share one web process.
web_processes="$(pgrep -c -P "$SNAPVEIL_PID" -f WebKitWebProcess || true)"
[ "$web_processes" -eq 1 ] || e2e_fail "the pages run in $web_processes web processes, expected 1"
e2e_pass "the main page and the overlay pages share one web process"
# The native side anchors the drag where the pointer is when the press reaches it, so
# the pointer moves on only once the press has been broadcast as anchored at 1800,400.
overlay_logged() { e2e_has_line "$1" "$overlay_log"; }
e2e_poll 30 overlay_logged "^listening" || e2e_fail "the first overlay's probe did not start"
xdotool mousemove 1800 400 mousedown 1
e2e_poll 30 overlay_logged '^selection {"x":1800,"y":400,"width":0,"height":0}$' ||
  e2e_fail "the drag did not begin at 1800,400: $(cat "$overlay_log" 2>/dev/null)"
for x in 1850 1900 1950 2000; do xdotool mousemove "$x" 450; sleep 0.05; done
xdotool mousemove 2000 500 mouseup 1
e2e_poll 60 delivered || e2e_fail "the drag delivered no capture"
e2e_poll 30 overlays_gone || e2e_fail "overlays stayed open after the drag"
[ "$(png_size "$SNAPVEIL_TEST_CAPTURE_FILE")" = "200x100" ] ||
  e2e_fail "dragged region is $(png_size "$SNAPVEIL_TEST_CAPTURE_FILE"), expected 200x100"
[ "$(e2e_pixel "$SNAPVEIL_TEST_CAPTURE_FILE" 0 0)" = "255,0,0" ] || e2e_fail "left part is not the left display's red"
[ "$(e2e_pixel "$SNAPVEIL_TEST_CAPTURE_FILE" 119 99)" = "255,0,0" ] || e2e_fail "left of the seam is not red"
[ "$(e2e_pixel "$SNAPVEIL_TEST_CAPTURE_FILE" 120 0)" = "0,0,255" ] || e2e_fail "right of the seam is not blue"
[ "$(e2e_pixel "$SNAPVEIL_TEST_CAPTURE_FILE" 199 99)" = "0,0,255" ] || e2e_fail "right part is not blue"
e2e_pass "a drag across the seam gives red then blue"
e2e_poll 30 main_shown || e2e_fail "the main window was not shown after the delivery"

# --- Escape -----------------------------------------------------------------------------
open_capture
xdotool key Escape
e2e_poll 30 overlays_gone || e2e_fail "Escape left overlays open"
e2e_poll 30 main_shown || e2e_fail "the main window was not restored after Escape"
delivered && e2e_fail "Escape delivered a capture"
e2e_pass "Escape closes every overlay and restores the main window"

# --- Enter takes the focused (primary) display; at once after a delivery ---------------
open_capture
xdotool key Return
e2e_poll 60 delivered || e2e_fail "Enter delivered no capture"
e2e_poll 30 overlays_gone || e2e_fail "overlays stayed open after Enter"
[ "$(png_size "$SNAPVEIL_TEST_CAPTURE_FILE")" = "1920x1080" ] || e2e_fail "Enter gave $(png_size "$SNAPVEIL_TEST_CAPTURE_FILE")"
[ "$(e2e_pixel "$SNAPVEIL_TEST_CAPTURE_FILE" 1919 1079)" = "255,0,0" ] || e2e_fail "Enter did not take the red display"
e2e_pass "Enter takes the focused display"

# --- "Full desktop", started right after the previous capture closed its overlays -------
open_capture
xdotool key Tab space
e2e_poll 60 delivered || e2e_fail "Full desktop delivered no capture"
[ "$(png_size "$SNAPVEIL_TEST_CAPTURE_FILE")" = "2560x1080" ] || e2e_fail "Full desktop gave $(png_size "$SNAPVEIL_TEST_CAPTURE_FILE")"
# Pure colours: the frozen pictures never show the dimmed overlays of the capture before.
[ "$(e2e_pixel "$SNAPVEIL_TEST_CAPTURE_FILE" 10 1070)" = "255,0,0" ] || e2e_fail "Full desktop's left is not pure red"
[ "$(e2e_pixel "$SNAPVEIL_TEST_CAPTURE_FILE" 2550 10)" = "0,0,255" ] || e2e_fail "Full desktop's right is not pure blue"
e2e_pass "Full desktop gives the whole desktop"
