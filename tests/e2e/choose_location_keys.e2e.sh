#!/usr/bin/env bash
# The workspace's "Choose screenshot" dialog in GTK's own default layout (recent files, a path
# bar, no location field): Ctrl+L opens the location field, a typed path and Enter open the image.
# GTK focuses that field as soon as Ctrl+L is read, while the bar that holds it only starts to
# slide in; the field gets its window at the bar's next frames. Keys read before that (the
# release of Ctrl+L, or the path itself when a busy machine lets the program run only now and
# then) went to a field without a window: GTK reported a critical for each ("gtk_widget_event:
# assertion 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed") and dropped the key, and the
# path lost its first characters. Here the program is stopped while Ctrl+L and the path are
# typed, so that it reads them all in one go, as a loaded machine makes it do: the field keeps
# the whole path and the program's standard error stays free of criticals.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

folder="$HOME/shots"
mkdir -p "$folder"
convert -size 64x48 xc:'#3366cc' "$folder/typed.png"

# GTK's defaults (recent files, a path bar) instead of the location field in the working
# folder that the other tests start with.
e2e_keyboard_file_chooser() { export GSETTINGS_BACKEND=keyfile; }
ws_start
ws_calibrate
ws_click choose
dialog="$(e2e_wait_for_window "Choose a screenshot" 60)"
criticals() { grep -c 'Gtk-CRITICAL' "$E2E_ARTIFACTS/snapveil.err" || true; }
# Ctrl+L only once the dialog has the keyboard: before that, the typed path would open the
# field by itself.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]; }
has_keyboard() {
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  e2e_poll 10 focused
}
e2e_poll 60 has_keyboard || e2e_fail "the dialog did not get the keyboard"
# The keys wait in the X server while the program is stopped.
kill -STOP "$SNAPVEIL_PID"
xdotool key --delay 0 ctrl+l
xdotool type --delay 30 "$folder/typed.png"
kill -CONT "$SNAPVEIL_PID"
# The field's text is read back through the clipboard.
xdotool key ctrl+a ctrl+c
e2e_poll 30 e2e_clipboard_is "$folder/typed.png" ||
  e2e_fail "the location field holds '$(xclip -selection clipboard -o 2>/dev/null)', not the typed path"
# Right after the path is typed, the chooser is still reading its folder and can let an
# Enter go by; a user presses it again, and so does this test.
closed=false
for _ in 1 2 3 4 5 6; do
  xdotool key Return
  if e2e_poll 5 e2e_window_gone "$dialog"; then closed=true; break; fi
done
$closed || e2e_fail "Enter did not close the dialog"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60
[ "$(criticals)" -eq 0 ] || e2e_fail "GTK reported criticals: $(grep 'Gtk-CRITICAL' "$E2E_ARTIFACTS/snapveil.err")"
e2e_pass "Ctrl+L and a path typed while the program was held reach the location field, Enter opens the image, and GTK reports no critical"
