#!/usr/bin/env bash
# Desktop details as a user's session has them, driven through the page (test probe):
#   - capture_desktop from the visible main window: the image holds the desktop only, not
#     the window that was hidden for it;
#   - the save dialog starts in the Pictures folder of user-dirs.dirs (not the working
#     folder), then in the folder of this run's last save;
#   - an autostart entry that the desktop switched off (Hidden=true) reads as off, and
#     switching launch at startup on writes a fresh entry.
source "$(dirname "$0")/lib.sh"

probe="$E2E_TMP/probe"
log="$probe/main.log"
pictures="$HOME/Bilder"
elsewhere="$E2E_TMP/elsewhere"
entry="$XDG_CONFIG_HOME/autostart/com.snapveil.desktop.desktop"
mkdir -p "$probe" "$pictures" "$elsewhere" "$E2E_TMP/cwd" "$(dirname "$entry")"
printf 'XDG_PICTURES_DIR="$HOME/Bilder"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
printf '[Desktop Entry]\nType=Application\nName=Snapveil\nExec="/old/snapveil" --tray\nHidden=true\n' >"$entry"
export SNAPVEIL_TEST_PROBE="$probe"
cd "$E2E_TMP/cwd"

e2e_probe_script "$probe/main.js" <<'JS'
run_steps(async () => {
  const state = await shell.invoke("desktop_lifecycle_state", {});
  report("startup-before " + state.settings.launchAtStartup);
  const updated = await shell.invoke("update_desktop_settings", { settings: { ...state.settings, launchAtStartup: true } });
  report("startup-after " + updated.settings.launchAtStartup);

  // The desktop behind the window is one colour: count the pixels of any other colour.
  const bytes = new Uint8Array(await shell.invoke("capture_desktop", {}));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
  const canvas = document.createElement("canvas");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext("2d");
  context.drawImage(bitmap, 0, 0);
  const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  let other = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    if (pixels[i] !== 0 || pixels[i + 1] !== 128 || pixels[i + 2] !== 0) other += 1;
  }
  report("desktop " + bitmap.width + "x" + bitmap.height + " " + other);

  const save = (name) => shell.invoke("dialog:save", { title: "Save redacted screenshot", defaultPath: name,
    filters: [{ name: "PNG image", extensions: ["png"] }] });
  for (const name of ["first.png", "second.png", "third.png"]) {
    report("dialog " + name);
    report("saved " + name + " " + (await save(name)));
  }
  report("done");
});
JS

xsetroot -solid '#008000'
e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
E2E_PROBE_LOG="$log"
probe_failed() { e2e_has_line "^failed" && e2e_fail "$(cat "$log")"; return 0; }
saved_path() { grep -m1 -- "^saved $1 " "$log" | cut -d' ' -f3-; }

e2e_poll 60 e2e_has_line "^desktop " || { probe_failed; e2e_fail "no desktop capture: $(cat "$log" 2>/dev/null)"; }
[ "$(e2e_line_of startup-before)" = false ] || e2e_fail "an entry with Hidden=true read as on"
[ "$(e2e_line_of startup-after)" = true ] || e2e_fail "launch at startup did not switch on: $(cat "$log")"
grep -q '^Hidden' "$entry" && e2e_fail "switching on kept the switched-off entry: $(cat "$entry")"
grep -qx "Exec=\"$SNAPVEIL_BIN\" --tray" "$entry" || e2e_fail "the fresh entry does not start this program: $(cat "$entry")"
e2e_pass "an autostart entry the desktop switched off reads as off; switching on writes a fresh entry"

[ "$(e2e_line_of desktop)" = "2560x1080 0" ] || e2e_fail "the desktop capture holds other pixels than the desktop: $(e2e_line_of desktop)"
e2e_wait_for_window Snapveil 30 >/dev/null
e2e_pass "capture_desktop holds the desktop without the main window, which is back afterwards"

# Accept each dialog with Return (the proposed name), the second one with a path of its own.
answer_dialog() {
  local name="$1" typed="${2:-}" dialog
  e2e_poll 30 e2e_has_line "^dialog $name" || { probe_failed; e2e_fail "the page did not open the dialog for $name"; }
  dialog="$(e2e_wait_for_window "Save redacted screenshot" 30)"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  if [ -n "$typed" ]; then
    xdotool key ctrl+a
    xdotool type --delay 30 "$typed"
  fi
  xdotool key Return
  e2e_poll 30 e2e_has_line "^saved $name" || { probe_failed; e2e_fail "the dialog for $name gave no answer"; }
}
answer_dialog first.png
[ "$(saved_path first.png)" = "$pictures/first.png" ] ||
  e2e_fail "the first save dialog did not start in Pictures: $(saved_path first.png)"
answer_dialog second.png "$elsewhere/second.png"
answer_dialog third.png
[ "$(saved_path third.png)" = "$elsewhere/third.png" ] ||
  e2e_fail "the save dialog did not start in the last save's folder: $(saved_path third.png)"
e2e_pass "the save dialog starts in Pictures, then in the folder of the last save, never in the working folder"
