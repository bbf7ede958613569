#!/usr/bin/env bash
# A page process that dies (as when the graphics driver crashes it) does not leave a frozen
# window: the shell loads the page again and it answers as before.
source "$(dirname "$0")/lib.sh"

probe="$E2E_TMP/probe"
log="$probe/main.log"
mkdir -p "$probe"
export SNAPVEIL_TEST_PROBE="$probe"
e2e_probe_script "$probe/main.js" <<'JS'
run_steps(async () => {
  const state = await shell.invoke("desktop_lifecycle_state", {});
  report("answered " + (typeof state === "object" && state !== null));
});
JS

answers() { cat "$log" 2>/dev/null | grep -c "^answered true$"; }
answered_once() { [ "$(answers)" -ge 1 ]; }
answered_again() { [ "$(answers)" -ge 2 ]; }
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}
# Every page process of the program (WebKit may keep a spare one besides the page's own).
page_processes() {
  local pid
  for pid in $(descendants "$SNAPVEIL_PID"); do
    grep -q WebKitWebProcess "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"
  done
  return 0
}

e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
e2e_poll 120 answered_once || e2e_fail "the page did not answer: $(cat "$log" 2>/dev/null)"
crashed="$(page_processes)"
[ -n "$crashed" ] || e2e_fail "no page process found under the program"
# shellcheck disable=SC2086 # one pid a word
kill -KILL $crashed
e2e_poll 120 answered_again || e2e_fail "the page did not come back after its process died: $(cat "$log" 2>/dev/null)"
kill -0 "$SNAPVEIL_PID" 2>/dev/null || e2e_fail "the program ended with its page process"
[ -n "$(e2e_visible_window Snapveil)" ] || e2e_fail "the main window is gone"
e2e_pass "a crashed page process is replaced and the page answers again"
