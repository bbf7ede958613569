#!/usr/bin/env bash
# The tray icon on a StatusNotifier host (no XEmbed tray; a watcher with a host written
# for the test, status_notifier_host.py): the icon registers with an icon name that its
# theme folder holds as a PNG, the tooltip text, and the menu; Activate (the host's primary
# click) shows the main window as a left click does; with the icon shown a close hides the
# window; the menu's "Settings" shows the window with its settings dialog and
# "Exit Snapveil" ends the program with 0.
source "$(dirname "$0")/lib.sh"
grab="$E2E_ROOT/tests/e2e/x11_key_grab.py"
probe="$E2E_TMP/probe"
log="$probe/main.log"
state="$E2E_TMP/items.jsonl"
mkdir -p "$probe"
e2e_probe_script "$probe/main.js" settings_dialog_probe.js
export SNAPVEIL_TEST_PROBE="$probe"

/usr/bin/python3 "$E2E_ROOT/tests/e2e/status_notifier_host.py" "$state" \
  >"$E2E_ARTIFACTS/host.out" 2>"$E2E_ARTIFACTS/host.err" &
e2e_track $!
host_ready() { grep -qx owned "$E2E_ARTIFACTS/host.out"; }
e2e_poll 30 host_ready || e2e_fail "the StatusNotifier watcher did not start"

e2e_start_snapveil --tray
registered() { [ -s "$state" ] && [ "$(tail -n 1 "$state" | jq -r '.ToolTip[2] // empty')" != "" ]; }
e2e_poll 60 registered || e2e_fail "no item registered with the watcher: $(cat "$state" 2>/dev/null)"
item="$(tail -n 1 "$state")"
field() { jq -r "$1" <<<"$item"; }
bus="$(field .bus)"
path="$(field .path)"
icon="$(find "$(field .IconThemePath)" -name "$(field .IconName).png" -size +0 2>/dev/null | head -n 1)"
[ -n "$(field .IconName)" ] && [ -n "$icon" ] || e2e_fail "the item's icon cannot be found: $item"
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || e2e_fail "the icon file is no PNG: $icon"
[ "$(field .ToolTip[2])" = "Snapveil — Press Ctrl+Shift+F10 to capture" ] || e2e_fail "the tooltip is wrong: $item"
[ "$(field .Status)" = Active ] || e2e_fail "the item is not active: $item"
e2e_pass "the item registers with an installed PNG icon ($icon), the tooltip and an active status"
[ -z "$(e2e_visible_window Snapveil)" ] || e2e_fail "started with --tray on a StatusNotifier host, the window shows"

gdbus call --session --dest "$bus" --object-path "$path" --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null ||
  e2e_fail "the item refused Activate"
main="$(e2e_wait_for_window Snapveil 30)"
e2e_pass "Activate shows the main window"

python3 "$grab" close "$main"
e2e_wait_window_gone Snapveil 30
kill -0 "$SNAPVEIL_PID" || e2e_fail "the process ended on the close"
e2e_pass "with the icon shown by the host, a close hides the window in the tray"

menu="$(field .Menu)"
layout="$(gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')"
item_id() { grep -oE "\(([0-9]+), \{[^}]*'label': <'$1'>" <<<"$layout" | head -n 1 | sed -E 's/^\(([0-9]+),.*/\1/'; }
for label in "Open Snapveil" "Capture screenshot" "Settings" "Exit Snapveil"; do
  [ -n "$(item_id "$label")" ] || e2e_fail "the menu has no item '$label': $layout"
done
click_item() {
  gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.Event -- \
    "$(item_id "$1")" clicked '<0>' 0 >/dev/null || e2e_fail "the menu refused a click on '$1'"
}
# Settings opens the dialog of the workspace, which shows once the stored sign-in is verified
# behind the gate.
workspace_shown() { tail -n 1 "$log" 2>/dev/null | jq -e '.openSettings != null' >/dev/null 2>&1; }
e2e_poll 120 workspace_shown || e2e_fail "the page did not show the workspace: $(tail -n 1 "$log" 2>/dev/null)"
click_item Settings
e2e_wait_for_window Snapveil 30 >/dev/null
dialog_open() { tail -n 1 "$log" 2>/dev/null | jq -e .dialog >/dev/null 2>&1; }
e2e_poll 30 dialog_open || e2e_fail "Settings did not open the dialog: $(tail -n 1 "$log" 2>/dev/null)"
e2e_pass "the menu is the tray menu: Settings shows the window with its settings dialog"

# The program may end before its reply to the click leaves, so only the exit is checked.
gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.Event -- \
  "$(item_id "Exit Snapveil")" clicked '<0>' 0 >/dev/null 2>&1 || true
e2e_wait_exit "$SNAPVEIL_PID" 60
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "Exit Snapveil ended with $E2E_EXIT_CODE"
e2e_pass "Exit Snapveil from the host's menu ends the program with 0"
