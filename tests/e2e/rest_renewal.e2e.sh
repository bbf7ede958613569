#!/usr/bin/env bash
# A program that goes back to the tray after an image gives back what its page process
# kept: once the image is removed and the window has been in the tray a while, the pages are
# loaded again in one new page process and the old one ends. The rest counts from the moment
# the window left sight: a window kept in sight for longer than the rest after the image went
# is not renewed as it goes to the tray, but a rest later. The new pages work on: the tray's
# "Settings" shows the window with its settings dialog, and a capture from the tray opens in
# the workspace.
export E2E_SCREEN=1920x1080x24
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

# The page processes of the program (it starts them itself).
page_processes() { pgrep -P "$SNAPVEIL_PID" -f WebKitWebProcess | sort | tr '\n' ' '; }
one_page_process() { [ "$(wc -w <<<"$(page_processes)")" -eq 1 ]; }
# A process that has not ended (a zombie has).
running() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
main_hidden() { ! xwininfo -id "$WS_WINDOW" | grep -q IsViewable; }
main_shown() { xwininfo -id "$WS_WINDOW" | grep -q IsViewable; }
to_tray() {
  python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" close "$WS_WINDOW"
  e2e_poll 30 main_hidden || e2e_fail "the main window did not go to the tray"
}
overlay_log="$WS_PROBE/capture-overlay-0.log"
# A region dragged on the overlay from the tray, to the workspace.
capture_region() {
  rm -f "$overlay_log"
  xdotool key ctrl+shift+F10
  overlay_open() { xdotool search --onlyvisible --name '^Snapveil Screen Capture$' >/dev/null 2>&1; }
  e2e_poll 60 overlay_open || e2e_fail "the capture shortcut did not open the overlay"
  e2e_drag_selection "$overlay_log" 40 40 800 600
  e2e_poll 60 main_shown || e2e_fail "the main window did not come back with the capture"
  ws_wait box:image '^-?[0-9]+ -?[0-9]+ [1-9][0-9]* [1-9][0-9]*$' 120
}

e2e_start_tray_host
mkdir -p "$WS_PROBE"
cp "$E2E_ROOT/tests/e2e/overlay_selection_probe.js" "$WS_PROBE/capture-overlay-0.js"
ws_start
e2e_wait_tray_icon
e2e_poll 60 e2e_has_line "^listening" "$overlay_log" || e2e_fail "the prepared overlay's probe did not start"
e2e_poll 30 one_page_process || e2e_fail "the pages do not share one page process: $(page_processes)"
first="$(page_processes | tr -d ' ')"

capture_region
ws_wait summary '^Local image scan (complete|partial)' 300
ws_calibrate
ws_click remove
ws_wait box:image '^none$' 30
# The window stays in sight for longer than the rest (20 s) after the image went: no renewal
# meanwhile, and none as it goes to the tray.
released="$(date +%s)"
in_sight_past_rest() {
  running "$first" || e2e_fail "the pages were renewed while the window was in sight"
  [ $(($(date +%s) - released)) -ge 26 ]
}
e2e_poll 60 in_sight_past_rest
hidden="$(date +%s)"
to_tray
renewed() {
  ! running "$first" && one_page_process && renewed_process="$(page_processes | tr -d ' ')" && running "$renewed_process"
}
e2e_poll 120 renewed || e2e_fail "the pages were not renewed in one new page process: $(page_processes) (before: $first)"
rested=$(($(date +%s) - hidden))
[ "$rested" -ge 20 ] || e2e_fail "the pages were renewed $rested s after the window went to the tray, before a rest of 20 s"
e2e_pass "after the image was removed and the window went to the tray, one new page process holds the pages, $rested s later"

# The renewed page reports anew from its first line (the viewport); the tray's Settings opens
# the dialog of its workspace, which shows once the page has loaded in the new process and
# verified the stored sign-in behind its gate.
renewed_workspace_shown() {
  awk '/^viewport /{n++} n >= 2 && /^box:choose /{last = $2} END{exit last ~ /^-?[0-9]+$/ ? 0 : 1}' "$WS_LOG"
}
e2e_poll 120 renewed_workspace_shown || e2e_fail "the renewed page did not show the workspace: $(tail -n 5 "$WS_LOG")"
e2e_open_tray_menu
xdotool key Down Down Down Return
e2e_poll 30 main_shown || e2e_fail "the tray's Settings item did not show the main window"
ws_wait box:settings '^-?[0-9]+ -?[0-9]+ [1-9][0-9]* [1-9][0-9]*$' 30
e2e_pass "the renewed page opens the settings dialog from the tray"

to_tray
e2e_poll 60 e2e_has_line "^listening" "$overlay_log" || e2e_fail "the renewed overlay's probe did not start"
capture_region
same_process() { running "$renewed_process" && one_page_process; }
e2e_poll 30 same_process || e2e_fail "the capture ran in $(page_processes), not in $renewed_process"
e2e_pass "a capture from the tray opens in the renewed workspace"
