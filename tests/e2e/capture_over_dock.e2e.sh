#!/usr/bin/env bash
# Capture overlays cover each whole display, panels included: with a dock window
# (_NET_WM_WINDOW_TYPE_DOCK with a strut across the top of the first display) under
# openbox, the overlay is the window under the pointer on the dock's strip, and a drag
# that starts there selects from there.
source "$(dirname "$0")/lib.sh"
probe="$E2E_TMP/probe"
overlay_log="$probe/capture-overlay-0.log"
mkdir -p "$probe"
cp "$E2E_ROOT/tests/e2e/overlay_selection_probe.js" "$probe/capture-overlay-0.js"
export SNAPVEIL_TEST_PROBE="$probe"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"

e2e_two_monitors
e2e_start_window_manager
/usr/bin/python3 "$E2E_ROOT/tests/e2e/other_window.py" dock >"$E2E_ARTIFACTS/dock.out" 2>"$E2E_ARTIFACTS/dock.err" &
e2e_track $!
dock="$(e2e_wait_for_window Dock 60)"
e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
e2e_expect_shortcut_held Ctrl+Shift+F10

xdotool key ctrl+shift+F10
overlays_open() { [ "$(xdotool search --onlyvisible --name '^Snapveil Screen Capture$' 2>/dev/null | wc -l)" -eq 2 ]; }
e2e_poll 60 overlays_open || e2e_fail "the capture did not open two overlays"
listening() { grep -q '^listening' "$overlay_log" 2>/dev/null; }
e2e_poll 60 listening || e2e_fail "the first overlay's probe did not start"
# The first display's overlay is fullscreen there and stacked above the dock.
overlay=""
for w in $(xdotool search --onlyvisible --name '^Snapveil Screen Capture$'); do
  if xwininfo -id "$w" 2>/dev/null | grep -q 'Absolute upper-left X:  0$'; then
    overlay="$w"
    break
  fi
done
[ -n "$overlay" ] || e2e_fail "no overlay on the first display"
xprop -id "$overlay" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || e2e_fail "the overlay is not fullscreen on its display"
stacked_above() {
  local order
  order="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g')"
  [ "$(grep -nx "$(printf '0x%x' "$overlay")" <<<"$order" | cut -d: -f1)" -gt "$(grep -nx "$(printf '0x%x' "$dock")" <<<"$order" | cut -d: -f1)" ]
}
e2e_poll 30 stacked_above || e2e_fail "the dock stays above the capture overlay: $(xprop -root _NET_CLIENT_LIST_STACKING)"
e2e_pass "the overlay covers the dock's strip"

xdotool mousemove 600 20 mousedown 1
anchored() { grep -q '^selection {"x":600,"y":20,"width":0,"height":0}$' "$overlay_log" 2>/dev/null; }
e2e_poll 30 anchored || e2e_fail "the drag did not begin on the dock's strip: $(cat "$overlay_log")"
xdotool mousemove 750 150
xdotool mousemove 900 300 mouseup 1
overlays_gone() { [ -z "$(e2e_visible_window 'Snapveil Screen Capture')" ]; }
e2e_poll 30 overlays_gone || e2e_fail "the overlays stayed open after the drag"
e2e_pass "a drag that starts on the dock's strip selects from there"
