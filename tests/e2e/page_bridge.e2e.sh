#!/usr/bin/env bash
# The page bridge in the real program: JSON replies and refusals, a 5 MB raw reply, an
# upload, the sign-in session in the Secret Service, the open dialog driven by keyboard admitting exactly the chosen
# path, whole-file writes, and a PNG on the clipboard read back with xclip, offered in no
# other form.
# The page is driven through the test probe (SNAPVEIL_TEST_PROBE, see src/test_hooks/page_probe.h).
# The keyring starts empty: no signed-in account is stored before the start.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"

probe="$E2E_TMP/probe"
pick="$HOME/pick"
mkdir -p "$probe" "$pick"
head -c 5242880 /dev/urandom >"$pick/big.png"
big_sum="$(sha256sum "$pick/big.png" | cut -d' ' -f1)"
echo "not chosen" >"$pick/other.png"
export SNAPVEIL_TEST_PROBE="$probe"
e2e_keyboard_file_chooser
cd "$pick"

e2e_probe_script "$probe/main.js" <<'JS'
run_steps(async () => {
  const hex = async (bytes) =>
    Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)), (b) => b.toString(16).padStart(2, "0")).join("");
  report("session-empty " + JSON.stringify(await shell.invoke("central_session_read", {})));
  const session = JSON.stringify({ access_token: "é".repeat(1000) + "x".repeat(2000) });
  report("session-save " + JSON.stringify(await shell.invoke("central_session_save", { session })));
  report("session-read " + ((await shell.invoke("central_session_read", {})) === session));
  report("session-null " + (await outcome(shell.invoke("central_session_save", { session: null }))));
  report("session-clear " + JSON.stringify(await shell.invoke("central_session_clear", {})));
  report("session-cleared " + JSON.stringify(await shell.invoke("central_session_read", {})));
  report("missing-key " + (await outcome(shell.invoke("get_overlay_image", {}))));
  report("bytes-payload " + (await outcome(shell.invoke("get_overlay_image", {}, { body: new Uint8Array([1, 2]) }))));
  report("not-found " + (await outcome(shell.invoke("exit_Application", {}))));
  report("malformed " + (await outcome(window.webkit.messageHandlers.snapveil.postMessage("{not json"))));
  report("not-text " + (await outcome(window.webkit.messageHandlers.snapveil.postMessage(42))));
  report("empty-capture " + (await shell.invoke("take_pending_capture", {})).length);
  report("unpicked " + (await outcome(shell.invoke("fs:read_file", { path: "PICK/big.png" }))));

  report("dialog-open");
  const chosen = await shell.invoke("dialog:open", { title: "Choose a screenshot", multiple: false, directory: false,
    filters: [{ name: "Screenshots", extensions: ["png", "jpg", "jpeg", "webp"] }] });
  report("chosen " + chosen);
  const started = performance.now();
  const big = await shell.invoke("fs:read_file", { path: chosen });
  const took = Math.round(performance.now() - started);
  report("big " + big.length + " " + (await hex(big)) + " " + took + "ms");
  report("sibling " + (await outcome(shell.invoke("fs:read_file", { path: "PICK/other.png" }))));
  report("traversal " + (await outcome(shell.invoke("fs:read_file", { path: "PICK/../pick/other.png" }))));
  report("write " + (await outcome(shell.invoke("fs:write_file", { path: chosen }, { body: new TextEncoder().encode("short") }))));
  report("write-other " + (await outcome(shell.invoke("fs:write_file", { path: "PICK/other.png" }, { body: new Uint8Array([1]) }))));

  const canvas = document.createElement("canvas");
  canvas.width = 3;
  canvas.height = 2;
  const context = canvas.getContext("2d");
  context.fillStyle = "#ff0000";
  context.fillRect(0, 0, 3, 2);
  context.fillStyle = "#0000ff";
  context.fillRect(2, 1, 1, 1);
  const png = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  const image = await shell.invoke("image:from_bytes", {}, { body: new Uint8Array(await png.arrayBuffer()) });
  report("image-size " + JSON.stringify(await shell.invoke("image:size", { rid: image })));
  report("clipboard-write " + (await outcome(shell.invoke("clipboard:write_image", { rid: image }))));
  await shell.invoke("resources:close", { rid: image });
  report("done");
});
JS
sed -i "s|PICK|$pick|g" "$probe/main.js"

e2e_start_window_manager
e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"
E2E_PROBE_LOG="$probe/main.log"
log="$E2E_PROBE_LOG"

e2e_poll 60 e2e_has_line "^dialog-open" || e2e_fail "the page did not reach the dialog step: $(cat "$log" 2>/dev/null)"
grep -q '^failed' "$log" && e2e_fail "$(cat "$log")"
e2e_expect_line session-empty null
e2e_expect_line session-save null
e2e_expect_line session-read true
e2e_expect_line session-null 'rejected invalid args `session` for command `central_session_save`: invalid type: null, expected a string'
e2e_expect_line session-clear null
e2e_expect_line session-cleared null
e2e_expect_line missing-key 'rejected invalid args `monitorIndex` for command `get_overlay_image`: command get_overlay_image missing required key monitorIndex'
e2e_expect_line bytes-payload 'rejected invalid args `monitorIndex` for command `get_overlay_image`: command get_overlay_image expected a value for key monitorIndex but the IPC call used a bytes payload'
e2e_expect_line not-found 'rejected Command exit_Application not found'
e2e_expect_line malformed 'ok "e\"The desktop app received a malformed call.\""'
e2e_expect_line not-text 'ok "e\"The desktop app received a malformed call.\""'
e2e_expect_line empty-capture 0
e2e_expect_line unpicked "rejected Snapveil can only use files you chose in its file dialogs or dropped on its window: $pick/big.png"
e2e_pass "commands answer JSON (the session through the Secret Service), refusals reject with the plain message"

e2e_answer_chooser "Choose a screenshot" "$pick/big.png"
e2e_screenshot "$E2E_ARTIFACTS/typed.png"; e2e_poll 20 e2e_has_line "^done" || e2e_fail "the page did not finish: $(cat "$log")"
grep -q '^failed' "$log" && e2e_fail "$(cat "$log")"

e2e_expect_line chosen "$pick/big.png"
big="$(e2e_line_of big)"
read -r size sum took <<<"$big"
[ "$size" = 5242880 ] && [ "$sum" = "$big_sum" ] || e2e_fail "the 5 MB raw reply arrived as $size bytes, sha256 $sum"
echo "raw 5 MB reply in $took"
e2e_expect_line sibling "rejected Snapveil can only use files you chose in its file dialogs or dropped on its window: $pick/other.png"
e2e_expect_line traversal "rejected Snapveil can only use files you chose in its file dialogs or dropped on its window: $pick/../pick/other.png"
e2e_expect_line write 'ok null'
e2e_expect_line write-other "rejected Snapveil can only use files you chose in its file dialogs or dropped on its window: $pick/other.png"
[ "$(cat "$pick/big.png")" = "short" ] || e2e_fail "the write left other bytes in the file"
[ "$(cat "$pick/other.png")" = "not chosen" ] || e2e_fail "a path outside the scope was written"
e2e_pass "the dialog admits exactly the chosen path; reads and whole-file writes there, refusals elsewhere"

e2e_expect_line image-size '{"width":3,"height":2}'
e2e_expect_line clipboard-write 'ok null'
xclip -selection clipboard -t image/png -o >"$E2E_TMP/clip.png" || e2e_fail "xclip found no PNG on the clipboard"
pixels="$(convert "$E2E_TMP/clip.png" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | tr '\n' ' ')"
[ "$pixels" = "#FF0000 #FF0000 #FF0000 #FF0000 #FF0000 #0000FF " ] || e2e_fail "clipboard image pixels: $pixels"
image_targets="$(xclip -selection clipboard -o -t TARGETS | grep '^image/' | tr '\n' ' ')"
[ "$image_targets" = "image/png " ] || e2e_fail "the clipboard offers the image as: $image_targets"
e2e_pass "a PNG written to the clipboard reads back with xclip, offered as image/png alone"
