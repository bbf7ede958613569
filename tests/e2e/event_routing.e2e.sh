#!/usr/bin/env bash
# Native events reach the windows they are addressed to: during a capture over two
# displays, an event for `main` (snapveil:lifecycle-updated, sent when an overlay page
# saves the desktop settings) arrives in the main page and in neither overlay page, while
# an event for every window (snapveil:overlay-selection) arrives in all three.
# The pages are driven through the test probe (SNAPVEIL_TEST_PROBE): one script per label.
source "$(dirname "$0")/lib.sh"

probe="$E2E_TMP/probe"
mkdir -p "$probe"
export SNAPVEIL_TEST_PROBE="$probe"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_TMP/events.log"
e2e_two_monitors

# Every page logs the two events it hears; the main page then starts a capture, and the
# overlay pages send both events when F8 is pressed on one of them.
listener='
  for (const name of ["snapveil:lifecycle-updated", "snapveil:overlay-selection"]) {
    await shell.listen(name, () => report("event " + name));
  }
  report("listening");'
e2e_probe_script "$probe/main.js" <<JS
run_steps(async () => {
$listener
  await shell.invoke("trigger_region_capture", {});
});
JS
for n in 0 1; do
  e2e_probe_script "$probe/capture-overlay-$n.js" <<JS
run_steps(async () => {
$listener
  window.addEventListener("keydown", async (event) => {
    if (event.key !== "F8") return;
    try {
      const { settings } = await shell.invoke("desktop_lifecycle_state", {});
      await shell.invoke("update_desktop_settings", { settings });
      await shell.invoke("begin_overlay_drag", { monitorIndex: $n, fallbackX: 10, fallbackY: 10 });
      report("sent");
    } catch (error) {
      report("failed " + String(error));
    }
  });
});
JS
done

logs() { for f in "$probe"/*.log; do echo "--- $(basename "$f")"; cat "$f"; done; }
log_has() { [ -f "$probe/$1.log" ] && grep -qx -- "$2" "$probe/$1.log"; }
all_listening() { log_has capture-overlay-0 listening && log_has capture-overlay-1 listening; }
all_heard_broadcast() {
  log_has main "event snapveil:overlay-selection" && log_has capture-overlay-0 "event snapveil:overlay-selection" &&
    log_has capture-overlay-1 "event snapveil:overlay-selection"
}

overlays_shown() { [ "$(xdotool search --onlyvisible --name '^Snapveil Screen Capture$' 2>/dev/null | wc -l)" -eq 2 ]; }
# The overlay pages are loaded ahead of any capture, so they listen before the capture shows
# them; F8 is pressed once they are shown, again until an overlay has the keyboard.
f8_heard() {
  xdotool key F8
  e2e_poll 5 all_heard_broadcast 2>/dev/null
}

e2e_start_snapveil
e2e_poll 120 all_listening || e2e_fail "the overlay pages did not get ready: $(logs)"
e2e_poll 60 overlays_shown || e2e_fail "the capture did not show two overlays: $(logs)"
e2e_poll 60 f8_heard || e2e_fail "not every page heard the event for every window: $(logs)"
grep -q '^failed' "$probe"/*.log && e2e_fail "$(logs)"
log_has main "event snapveil:lifecycle-updated" || e2e_fail "the main page did not hear its event: $(logs)"
# Each web view gets its events in the order they were sent, so the overlays, having heard
# the later broadcast, would already have heard the earlier event for main.
for n in 0 1; do
  log_has "capture-overlay-$n" "event snapveil:lifecycle-updated" && e2e_fail "overlay $n heard an event for main: $(logs)"
done
grep -q '^main snapveil:lifecycle-updated ' "$SNAPVEIL_E2E_EVENT_LOG" || e2e_fail "the event was not sent to main"
e2e_pass "an event for main reaches the main page and no overlay page; a broadcast reaches all three"

xdotool key Escape
overlays_gone() { [ -z "$(xdotool search --onlyvisible --name '^Snapveil Screen Capture$' 2>/dev/null)" ]; }
e2e_poll 60 overlays_gone || e2e_fail "the overlays stayed open after Escape"
