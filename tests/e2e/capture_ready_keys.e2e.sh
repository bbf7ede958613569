#!/usr/bin/env bash
# A capture's overlays appear only with their frozen picture, and take keys at once: on two
# displays with a window manager, the root painted one colour, a pixel of each display is
# sampled from the shortcut press on. No sample may show anything but the bare root or the
# frozen root under the overlay's veil, and one Escape pressed as soon as the frozen picture
# shows on every display must close the overlays. Several captures in a row, the first
# with the main window shown (its overlay pages loaded ahead of time), then from the tray.
source "$(dirname "$0")/lib.sh"

e2e_two_monitors
e2e_start_window_manager
e2e_start_tray_host
bare=dc2878
xsetroot -solid "#$bare"
# Bottom left of each display: clear of the main window, the tray host and the toolbar.
points=(60,1020 1980,1020)
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"

e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"
e2e_expect_shortcut_held Ctrl+Shift+F10
# The main window away from the sampled pixels.
xdotool windowsize "$window" 900 600 windowmove "$window" 500 100
main_shown() { xwininfo -id "$window" | grep -q IsViewable; }
main_hidden() { ! main_shown; }

capture_and_escape() {
  local outcome
  outcome="$(python3 "$E2E_ROOT/tests/e2e/capture_first_frame.py" "$bare" "${points[@]}")" || e2e_fail "$1: $outcome"
}

for round in 1 2; do
  e2e_poll 60 main_shown || e2e_fail "the main window did not come back after a cancelled capture"
  # The shortcut's debounce (400 ms) is past once the grab answers again after the last press.
  sleep 0.5
  capture_and_escape "main window shown, capture $round"
done
e2e_pass "with the main window shown, overlays appear with the frozen desktop and close on the first Escape"

python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" close "$window"
e2e_poll 30 main_hidden || e2e_fail "the main window did not go to the tray"
for round in 1 2 3; do
  sleep 0.5
  capture_and_escape "main window in the tray, capture $round"
done
main_hidden || e2e_fail "a cancelled capture showed the main window that was in the tray"
e2e_pass "from the tray, overlays appear with the frozen desktop and close on the first Escape"
