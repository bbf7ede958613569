#!/usr/bin/env bash
# Hostile input from the page against the real program: a call nested 100,000 levels deep
# is refused while the program keeps serving, and a picked file swapped back and forth
# with a link to a private key never yields the key's bytes.
# The page is driven through the test probe (SNAPVEIL_TEST_PROBE, see src/test_hooks/page_probe.h).
source "$(dirname "$0")/lib.sh"

probe="$E2E_TMP/probe"
pick="$HOME/pick"
mkdir -p "$probe" "$pick" "$HOME/.ssh"
printf 'SECRET KEY' >"$HOME/.ssh/id_rsa"
chmod 600 "$HOME/.ssh/id_rsa"
printf 'picture' >"$pick/a.png"
export SNAPVEIL_TEST_PROBE="$probe"
e2e_keyboard_file_chooser
cd "$pick"

e2e_probe_script "$probe/main.js" <<'JS'
run_steps(async () => {
  const depth = 100000;
  const deep = '{"command":"desktop_lifecycle_state","args":' + "[".repeat(depth) + "]".repeat(depth) + "}";
  report("nested " + (await outcome(window.webkit.messageHandlers.snapveil.postMessage(deep))));
  report("after-nested " + typeof (await shell.invoke("desktop_lifecycle_state", {})));

  report("dialog-open");
  const chosen = await shell.invoke("dialog:open", { title: "Choose a screenshot", multiple: false, directory: false });
  report("chosen " + chosen);
  const counts = { secret: 0, picture: 0, refused: 0 };
  // The test starts swapping the file once it sees the chosen path; the count starts with
  // the first read that meets the link (the refusal), and lasts four seconds.
  let until = Infinity;
  const latest = performance.now() + 60000;
  while (performance.now() < Math.min(until, latest)) {
    try {
      const text = new TextDecoder().decode(await shell.invoke("fs:read_file", { path: chosen }));
      if (text.includes("SECRET")) counts.secret++;
      else if (text === "picture") counts.picture++;
    } catch {
      counts.refused++;
      if (until === Infinity) until = performance.now() + 4000;
    }
  }
  report(`race ${counts.secret} ${counts.picture} ${counts.refused}`);
  report("done");
});
JS

e2e_start_window_manager
e2e_start_snapveil
e2e_wait_for_window Snapveil >/dev/null
log="$probe/main.log"
E2E_PROBE_LOG="$log"

e2e_poll 60 e2e_has_line "^dialog-open" || e2e_fail "the page did not reach the dialog step: $(cat "$log" 2>/dev/null)"
[ "$(e2e_line_of nested)" = 'ok "e\"The desktop app received a malformed call.\""' ] || e2e_fail "nested call: $(e2e_line_of nested)"
[ "$(e2e_line_of after-nested)" = object ] || e2e_fail "after the nested call: $(e2e_line_of after-nested)"
kill -0 "$SNAPVEIL_PID" || e2e_fail "the program ended"
e2e_pass "a call nested 100,000 deep is refused with the channel's error; the program keeps serving"

e2e_answer_chooser "Choose a screenshot" "$pick/a.png"
e2e_poll 30 e2e_has_line "^chosen" || e2e_fail "the dialog gave no file: $(cat "$log")"
[ "$(e2e_line_of chosen)" = "$pick/a.png" ] || e2e_fail "chosen: $(e2e_line_of chosen)"

# Flip a.png between a regular file and a link to the key by atomic renames while the page reads it.
python3 - "$pick" "$HOME/.ssh/id_rsa" "$probe/stop" <<'PY' &
import os, sys
pick, key, stop = sys.argv[1:]
while not os.path.exists(stop):
    os.symlink(key, os.path.join(pick, "a.link"))
    os.rename(os.path.join(pick, "a.link"), os.path.join(pick, "a.png"))
    with open(os.path.join(pick, "a.regular"), "w") as f:
        f.write("picture")
    os.rename(os.path.join(pick, "a.regular"), os.path.join(pick, "a.png"))
PY
swapper=$!
e2e_track "$swapper"
e2e_poll 60 e2e_has_line "^done" || e2e_fail "the page did not finish reading: $(cat "$log")"
touch "$probe/stop"
grep -q '^failed' "$log" && e2e_fail "$(cat "$log")"
read -r secret picture refused <<<"$(e2e_line_of race)"
echo "reads while swapping: $secret of the key, $picture of the picture, $refused refused"
[ "$secret" -eq 0 ] || e2e_fail "the page read the key's bytes $secret times"
[ "$picture" -gt 0 ] && [ "$refused" -gt 0 ] || e2e_fail "the reads did not overlap the swapping"
e2e_pass "a picked file swapped with a link to a private key never yields the key"
