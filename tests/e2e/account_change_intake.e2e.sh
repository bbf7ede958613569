#!/usr/bin/env bash
# What comes in behind one account's sign-in gate never reaches the next account: the program
# starts on the gate of a suspended account (its session in the keyring); a capture taken
# from the shortcut is held behind that gate, and a file is dropped on the window while the
# gate is up. The suspended account signs out and another signs in: its workspace opens empty
# (neither the held capture nor the dropped file), and a file dropped now opens as usual.
E2E_ACCOUNT=none
export E2E_SCREEN=1920x1080x24
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/account_pages_driver.sh"

folder="$HOME/drops"
mkdir -p "$folder"
convert -size 64x48 xc:'#3366cc' "$folder/behind-the-gate.png"
convert -size 48x64 xc:'#cc6633' "$folder/after-sign-in.png"
uri_of() { echo "file://$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1")"; }
export SNAPVEIL_E2E_EVENT_LOG="$E2E_TMP/events.log"
probe="$E2E_TMP/main-probe"
mkdir -p "$probe"
cp "$E2E_ROOT/tests/e2e/overlay_selection_probe.js" "$probe/capture-overlay-0.js"
overlay_log="$probe/capture-overlay-0.log"

e2e_start_window_manager
e2e_account_service_start
e2e_store_signed_in_session held
e2e_set_account_status held suspended
password="Next-Account-Password-8"
pieces="$E2E_TMP/next-pieces"
mkdir -p "$pieces"
node "$E2E_ROOT/tests/e2e/signed_in_session.mjs" "$E2E_ACCOUNT_URL" "$E2E_ACCOUNT_KEY" next \
  "$(e2e_create_account next)" "$pieces" "$password" >/dev/null || e2e_fail "could not prepare the account next"

ap_start main
suspended='.gate and .accountAlert == "This Snapveil account is suspended. Contact the Global Admin."'
sign_out='(.buttons["Sign Out"] // .buttons["Sign out"])'
ap_expect 60 "$suspended and $sign_out != null" "the suspended account's gate did not show"

# --- a capture from the shortcut, held behind the gate ------------------------------------
e2e_poll 60 e2e_has_line "^listening" "$overlay_log" || e2e_fail "the prepared overlay's probe did not start"
e2e_expect_shortcut_held Ctrl+Shift+F10
xdotool key ctrl+shift+F10
overlay_open() { xdotool search --onlyvisible --name '^Snapveil Screen Capture$' >/dev/null 2>&1; }
e2e_poll 60 overlay_open || e2e_fail "the capture shortcut did not open the overlay"
e2e_drag_selection "$overlay_log" 300 300 700 500
captured() { grep -q '^main snapveil:captured-region ' "$SNAPVEIL_E2E_EVENT_LOG"; }
e2e_poll 60 captured || e2e_fail "the capture was not handed to the main window"
ap_expect 30 "$suspended"' and (.workspace | not)' "the capture did not stay behind the gate"

# --- a file dropped on the window while the gate is up --------------------------------------
drop_file() {
  local file="$1" n="$2" step=0 X Y WIDTH HEIGHT target_x target_y
  /usr/bin/python3 "$E2E_ROOT/tests/e2e/drag_source.py" "$(uri_of "$file")" >"$E2E_ARTIFACTS/drag-$n.out" \
    2>"$E2E_ARTIFACTS/drag-$n.err" &
  e2e_track $!
  source_ready() { grep -qs '^ready' "$E2E_ARTIFACTS/drag-$n.out"; }
  e2e_poll 30 source_ready || e2e_fail "the drag source window did not show"
  e2e_wait_for_window "Drag source" 30 >/dev/null
  eval "$(xdotool getwindowgeometry --shell "${AP_WINDOW[main]}" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  target_x=$((X + WIDTH / 2))
  target_y=$((Y + HEIGHT / 2))
  over_count() { grep -c "^main shell:drag-drop {\"type\":\"over\"" "$SNAPVEIL_E2E_EVENT_LOG" || true; }
  local overs_before
  overs_before="$(over_count)"
  # The pointer moves in steps from the source to the window's centre until the window reports the drag.
  dragged_over() {
    step=$((step + 1))
    local at=$((step < 20 ? step : 20))
    xdotool mousemove $((80 + (target_x - 80) * at / 20 + step % 2)) $((80 + (target_y - 80) * at / 20))
    [ "$(over_count)" -gt "$overs_before" ]
  }
  xdotool mousemove 80 80 mousedown 1
  e2e_poll 60 dragged_over || { xdotool mouseup 1; e2e_fail "the drag of $file never reached the main window"; }
  xdotool mousemove "$target_x" "$target_y" mouseup 1
  dropped() { grep -qF "main shell:drag-drop {\"type\":\"drop\",\"paths\":[\"$file\"]" "$SNAPVEIL_E2E_EVENT_LOG"; }
  e2e_poll 30 dropped || e2e_fail "the main window was not told of the drop of $file"
  drag_ended() { grep -q '^drag-end' "$E2E_ARTIFACTS/drag-$n.out"; }
  e2e_poll 30 drag_ended || e2e_fail "the drag of $file did not end"
}
drop_file "$folder/behind-the-gate.png" 1
ap_expect 30 "$suspended"' and (.workspace | not)' "the drop did not stay behind the gate"

# --- sign-out, another account signs in ------------------------------------------------------
# Signing out is clicked again while the button still shows, as a user does whose click went
# by while the page, busy on a loaded machine, drew the gate anew.
ap_click_until 60 "$sign_out" '.gate and .buttons["Sign In"] != null' "signing out did not show the sign-in form"
ap_type '.fields["Username or email"]' next
ap_type '.fields.Password' "$password"
xdotool key Return
ap_expect 60 '.workspace and (.gate | not)' "the next account's sign-in did not open the workspace"
drop_file "$folder/after-sign-in.png" 2
ap_expect 60 '.image == "after-sign-in.png"' "a file dropped with the gate down did not open"
shown="$(grep '^view ' "$(ap_log main)" | cut -c6- | jq -r 'select(.image != null) | .image' | sort -u | tr '\n' ' ')"
[ "$shown" = "after-sign-in.png " ] || e2e_fail "the next account's workspace showed: $shown"
e2e_pass "neither a capture held behind a signed-out account's gate nor a drop made behind it reaches the next account"
