#!/usr/bin/env bash
# The workspace's "Choose screenshot" dialog in GTK's own default layout (a path bar, no
# location field): Ctrl+L opens the location field, a typed path and Enter open the image.
# GTK focuses that field before it is shown, and a Ctrl+L let go at once reached the field
# while it had no window, which GTK reported as a critical ("gtk_widget_event: assertion
# 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed"; it showed in the log only once the
# dialog had closed); the program's standard error stays free of it.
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
# field by itself. The field's text is read back through the clipboard.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]; }
typed() {
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  e2e_poll 10 focused || return 1
  # Pressed and let go at once, before GTK shows the field.
  xdotool key --delay 0 ctrl+l
  xdotool key ctrl+a
  xdotool type --delay 30 "$folder/typed.png"
  xdotool key ctrl+a ctrl+c
  e2e_poll 10 e2e_clipboard_is "$folder/typed.png"
}
e2e_poll 60 typed || e2e_fail "the location field did not take the path"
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
e2e_pass "a path typed after Ctrl+L and Enter open the image, and GTK reports no critical"
