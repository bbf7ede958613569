#!/usr/bin/env bash
# A hurried user's rounds of capture shortcut, Escape, Escape, on two displays with a window
# manager, the program in the tray: each capture's overlays show with their frozen picture,
# the first Escape on them closes them all, and the second Escape, still on its way as the
# next capture opens, leaves that capture alone (its overlays wait for their own first Escape).
source "$(dirname "$0")/lib.sh"

e2e_two_monitors
e2e_start_window_manager
e2e_start_tray_host
bare=dc2878
xsetroot -solid "#$bare"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_ARTIFACTS/events.log"
# Bottom left of each display: clear of the tray host and the toolbar.
points=(60,1020 1980,1020)

e2e_start_snapveil --tray
e2e_expect_shortcut_held Ctrl+Shift+F10

outcome="$(python3 "$E2E_ROOT/tests/e2e/capture_escape_rounds.py" 24 "$bare" "${points[@]}" \
  2>"$E2E_ARTIFACTS/rounds.log")" || e2e_fail "$outcome"
e2e_pass "in 24 quick rounds, each first Escape on a new capture's overlays closed them"
