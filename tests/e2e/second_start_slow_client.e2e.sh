#!/usr/bin/env bash
# A same-user client that connects to the second-start socket and sends one byte every
# 1.5 s neither holds back a real second start nor keeps its connection past the deadline.
source "$(dirname "$0")/lib.sh"

e2e_start_snapveil --tray
socket="$XDG_RUNTIME_DIR/com.snapveil.desktop/instance.sock"
ready() { [ -S "$socket" ] && xdotool search --name '^Snapveil$' >/dev/null 2>&1; }
e2e_poll 120 ready || e2e_fail "the first copy did not start listening"

marks="$E2E_TMP/slow-client"
mkdir -p "$marks"
python3 - "$socket" "$marks" <<'PY' &
import os, socket, sys, time
path, marks = sys.argv[1:]
client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
client.connect(path)
open(os.path.join(marks, "connected"), "w").close()
try:
    for sent in range(60):  # a frame announcing 255 bytes, one byte at a time, for up to 90 s
        client.send(b"\xff" if sent == 0 else b"\x00")
        time.sleep(1.5)
except OSError:
    open(os.path.join(marks, "cut"), "w").close()
PY
e2e_track $!
connected() { [ -e "$marks/connected" ]; }
e2e_poll 120 connected || e2e_fail "the slow client did not connect"

e2e_run_snapveil "$E2E_ARTIFACTS/second.out" "$E2E_ARTIFACTS/second.err"
[ "$E2E_EXIT_CODE" -eq 0 ] || e2e_fail "the second start ended with $E2E_EXIT_CODE"
window="$(e2e_wait_for_window Snapveil 30)"
e2e_pass "a real second start shows the window ($window) while a slow client trickles bytes"

cut() { [ -e "$marks/cut" ]; }
e2e_poll 60 cut || e2e_fail "the slow client's connection was not closed at its deadline"
e2e_pass "the slow client's connection is closed at its deadline"
