#!/usr/bin/env bash
# Files dropped on the main window from another program: a real XDND drag of a PNG from a
# small GTK drag source (tests/e2e/drag_source.py) onto the main window. The shell takes
# the drag from the web view and tells only the main page (enter, over, drop, with the
# path); the workbench highlights during the drag, the image loads into the workspace,
# and the dropped path, and no other, becomes readable through the file service.
# The page is watched through the test probe (SNAPVEIL_TEST_PROBE).
source "$(dirname "$0")/lib.sh"

probe="$E2E_TMP/probe"
folder="$HOME/drop here"
mkdir -p "$probe" "$folder"
convert -size 64x48 xc:'#3366cc' "$folder/shot.png"
convert -size 8x8 xc:'#cc3366' "$folder/sibling.png"
shot="$folder/shot.png"
shot_uri="file://$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$shot")"
export SNAPVEIL_TEST_PROBE="$probe"
export SNAPVEIL_E2E_EVENT_LOG="$E2E_TMP/events.log"

e2e_probe_script "$probe/main.js" <<'JS'
run_steps(async () => {
  await shell.listen("shell:drag-drop", (event) => report("event " + event.payload.type + " " + JSON.stringify(event.payload.paths)));
  report("before " + (await outcome(shell.invoke("fs:read_file", { path: "SHOT" }))));
  let highlighted = false;
  setInterval(() => {
    const now = Boolean(document.querySelector(".workbench.is-dragging"));
    if (now !== highlighted) report("highlight " + (now ? "on" : "off"));
    highlighted = now;
  }, 20);
  report("listening");
  const image = () => document.querySelector(".annotated-image img");
  await wait_for(() => image() && image().complete && image().naturalWidth > 0);
  report("loaded " + document.querySelector(".file-copy strong").textContent + " " + image().naturalWidth + "x" + image().naturalHeight);
  report("dropped " + (await outcome(shell.invoke("fs:read_file", { path: "SHOT" }))));
  report("sibling " + (await outcome(shell.invoke("fs:read_file", { path: "SIBLING" }))));
  report("done");
});
JS
sed -i "s|SHOT|$shot|g; s|SIBLING|$folder/sibling.png|g" "$probe/main.js"

e2e_start_snapveil
main_window="$(e2e_wait_for_window Snapveil)"
E2E_PROBE_LOG="$probe/main.log"
log="$E2E_PROBE_LOG"
e2e_poll 60 e2e_has_line "^listening" || e2e_fail "the page did not get ready: $(cat "$log" 2>/dev/null)"
e2e_expect_line before "rejected Snapveil can only use files you chose in its file dialogs or dropped on its window: $shot"

/usr/bin/python3 "$E2E_ROOT/tests/e2e/drag_source.py" "$shot_uri" >"$E2E_ARTIFACTS/drag_source.out" 2>"$E2E_ARTIFACTS/drag_source.err" &
e2e_track $!
source_ready() { grep -q '^ready' "$E2E_ARTIFACTS/drag_source.out"; }
e2e_poll 30 source_ready || e2e_fail "the drag source window did not show"
e2e_wait_for_window "Drag source" 30 >/dev/null

eval "$(xdotool getwindowgeometry --shell "$main_window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
target_x=$((X + WIDTH / 2))
target_y=$((Y + HEIGHT / 2))

count_of() { grep -c -- "^$1\$" "$log" || true; }
step=0
# One mouse step of the way from the source towards (or, with "back", away from) the
# main window's centre, then whether the page's log has reached N lines equal to LINE.
step_until() {
  local direction="$1" line="$2" n="$3" at
  step=$((step + 1))
  at=$((step < 20 ? step : 20))
  [ "$direction" = back ] && at=$((20 - at))
  xdotool mousemove $((80 + (target_x - 80) * at / 20 + step % 2)) $((80 + (target_y - 80) * at / 20))
  [ "$(count_of "$line")" -ge "$n" ]
}
drag_until() {
  step=0
  e2e_poll 60 step_until "$@" || { xdotool mouseup 1; e2e_fail "the page never showed '$2': $(cat "$log")"; }
}

# A drag that enters the main window and goes back out: highlighted, then not.
xdotool mousemove 80 80 mousedown 1
drag_until towards "highlight on" 1
drag_until back "highlight off" 1
xdotool mouseup 1
grep -q '^event leave \[\]$' "$log" || e2e_fail "the page heard no leave: $(cat "$log")"
grep -q '^loaded' "$log" && e2e_fail "a drag that left loaded an image"
drag_ended() { grep -q '^drag-end' "$E2E_ARTIFACTS/drag_source.out"; }
e2e_poll 30 drag_ended || e2e_fail "the first drag did not end"
e2e_pass "a file dragged over the main window and away highlights the workbench and lets go of it"

# Press on the source again, drag onto the main window and release there.
xdotool mousemove 80 80 mousedown 1
drag_until towards "highlight on" 2
xdotool mousemove "$target_x" "$target_y" mouseup 1
e2e_poll 60 e2e_has_line "^done" || e2e_fail "the dropped image did not load: $(cat "$log")"
grep -q '^failed' "$log" && e2e_fail "$(cat "$log")"
e2e_poll 10 eval '[ "$(count_of "highlight off")" -ge 2 ]' || e2e_fail "the highlight stayed on after the drop: $(cat "$log")"

e2e_expect_line loaded "shot.png 64x48"
e2e_expect_line dropped "ok $(stat -c %s "$shot") bytes"
e2e_expect_line sibling "rejected Snapveil can only use files you chose in its file dialogs or dropped on its window: $folder/sibling.png"
e2e_pass "the dropped PNG loads into the workspace; its path, and not its sibling, is readable"

types="$(grep '^event ' "$log" | cut -d' ' -f2 | uniq | tr '\n' ' ')"
[[ "$types" == "enter over "*"leave enter over "*"drop " ]] ||
  e2e_fail "the page heard '$types', expected enter, over..., leave, enter, over..., drop"
grep -qxF "event drop [\"$shot\"]" "$log" || e2e_fail "the drop did not carry the file's path: $(cat "$log")"
drop_targets="$(grep ' shell:drag-drop ' "$SNAPVEIL_E2E_EVENT_LOG" | cut -d' ' -f1 | sort -u | tr '\n' ' ')"
[ "$drop_targets" = "main " ] || e2e_fail "drag-and-drop events went to '$drop_targets', expected main only"
e2e_pass "the drags reach the main page as enter, over, leave and drop with the file's path"
