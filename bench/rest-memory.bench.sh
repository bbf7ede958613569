#!/usr/bin/env bash
# Memory of the program resting in the tray, under Xvfb with openbox, a tray host and two
# displays of 1920x1080 side by side, signed in, no image open: resident (RSS) and
# proportional (PSS, from /proc/PID/smaps_rollup) memory of the program and of each of its
# page processes, with PSS split into anonymous memory, file mappings and shared memory, and
# the sums; 30 s and BENCH_REST seconds (default 120) after the main window went to the tray.
# Then a capture from the tray (the shortcut, a region of the left display dragged on the
# overlays) opens in the main window and is scanned; the image is removed, the window goes
# to the tray again, and the same figures are printed 60 s later.
# Flameshot's resident daemon, started in the same session, is the reference. The file part
# of PSS shrinks as other programs on the machine map the same libraries (WebKit, LLVM):
# the anonymous part is the figure that belongs to the program alone.
# Prints figures; asserts nothing.
export E2E_SCREEN=3840x1080x24
source "$(dirname "$0")/../tests/e2e/lib.sh"
source "$(dirname "$0")/../tests/e2e/workspace_driver.sh"
source "$(dirname "$0")/scan_screenshot.sh"

rest="${BENCH_REST:-120}"
xrandr --setmonitor '*LEFT' 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null

# The desktop: a dark terminal-like screen with credential lines, a QR code and a face.
shot="$E2E_TMP/desktop.png"
scan_screenshot "$shot"
display -window root "$shot" || true

# A process and every process below it.
family() {
  local pid="$1" child
  echo "$pid"
  for child in $(pgrep -P "$pid" 2>/dev/null); do family "$child"; done
}

process_name() {
  local command
  command="$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null)"
  case "$command" in
    *WebKitWebProcess*) echo "web process" ;;
    *WebKitNetworkProcess*) echo "network process" ;;
    *WebKitGPUProcess*) echo "graphics process" ;;
    *) basename "$(cut -d' ' -f1 <<<"$command")" ;;
  esac
}

# Prints one line per process and the sum: RSS, PSS and PSS's anonymous, file and shared parts (MiB).
measure() {
  local step="$1" root="$2" pid
  for pid in $(family "$root"); do
    [ -r "/proc/$pid/smaps_rollup" ] || continue
    awk -v step="$step" -v pid="$pid" -v name="$(process_name "$pid")" '
      { value[$1] = $2 }
      END {
        printf "%-34s %-16s %-8s RSS %4.0f  PSS %4.0f (anonymous %4.0f, file %3.0f, shared memory %3.0f) MiB\n", step, name, pid,
          value["Rss:"] / 1024, value["Pss:"] / 1024, value["Pss_Anon:"] / 1024, value["Pss_File:"] / 1024, value["Pss_Shmem:"] / 1024
      }' "/proc/$pid/smaps_rollup"
  done | tee "$E2E_TMP/step.txt"
  awk -v step="$step" '{
    match($0, /RSS +[0-9]+/); rss += substr($0, RSTART + 4, RLENGTH - 4)
    match($0, /PSS +[0-9]+/); pss += substr($0, RSTART + 4, RLENGTH - 4)
    match($0, /anonymous +[0-9]+/); anon += substr($0, RSTART + 10, RLENGTH - 10) } END {
    printf "%-34s %-16s %-8s RSS %4.0f  PSS %4.0f (anonymous %4.0f) MiB, %d processes\n", step, "sum", "", rss, pss, anon, NR }' "$E2E_TMP/step.txt"
}

main_hidden() { ! xwininfo -id "$WS_WINDOW" | grep -q IsViewable; }
to_tray() {
  python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" close "$WS_WINDOW"
  e2e_poll 30 main_hidden || e2e_fail "the main window did not go to the tray"
}

echo "two displays of 1920x1080 (Xvfb $DISPLAY), signed in, rest of ${rest} s"
e2e_start_tray_host
mkdir -p "$WS_PROBE"
cp "$E2E_ROOT/tests/e2e/overlay_selection_probe.js" "$WS_PROBE/capture-overlay-0.js"
ws_start
e2e_wait_tray_icon
# The prepared overlay's probe says once, as its page loads, that it listens.
e2e_poll 60 e2e_has_line "^listening" "$WS_PROBE/capture-overlay-0.log" || e2e_fail "the first overlay's probe did not start"
to_tray
sleep 30
measure "in the tray 30 s" "$SNAPVEIL_PID"
sleep $((rest - 30))
measure "in the tray ${rest} s" "$SNAPVEIL_PID"

# A capture from the tray: a region of the left display, dragged on the overlays, opens in
# the workspace and is scanned at once.
rm -f "$WS_PROBE/capture-overlay-0.log"
xdotool key ctrl+shift+F10
overlays_open() { [ "$(xdotool search --onlyvisible --name '^Snapveil Screen Capture$' 2>/dev/null | wc -l)" -eq 2 ]; }
e2e_poll 60 overlays_open || e2e_fail "the capture shortcut did not open the overlays"
xdotool mousemove 20 20 mousedown 1
anchored() { e2e_has_line '^selection {"x":20,"y":20,"width":0,"height":0}$' "$WS_PROBE/capture-overlay-0.log"; }
e2e_poll 30 anchored || e2e_fail "the drag did not begin"
xdotool mousemove 900 500
xdotool mousemove 1900 1060 mouseup 1
main_shown() { xwininfo -id "$WS_WINDOW" | grep -q IsViewable; }
e2e_poll 60 main_shown || e2e_fail "the main window did not come back with the capture"
e2e_poll 300 ws_matches summary '^Local image scan (complete|partial)' || e2e_fail "the scan did not finish: $(ws_latest summary)"
measure "capture open, scanned" "$SNAPVEIL_PID"
ws_calibrate
ws_click remove
ws_wait box:image '^none$' 30
to_tray
sleep 60
measure "image closed, in the tray 60 s" "$SNAPVEIL_PID"

# Flameshot as a new user has it, without its first-start notice.
mkdir -p "$XDG_CONFIG_HOME/flameshot"
printf '[General]\nshowStartupLaunchMessage=false\n' >"$XDG_CONFIG_HOME/flameshot/flameshot.ini"
flameshot >"$E2E_ARTIFACTS/flameshot.out" 2>&1 &
flameshot_pid=$!
e2e_track "$flameshot_pid"
flameshot_ready() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | grep -q flameshot; }
e2e_poll 60 flameshot_ready || e2e_fail "the Flameshot daemon did not start"
sleep 30
measure "reference: Flameshot daemon 30 s" "$flameshot_pid"
