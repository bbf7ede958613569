#!/usr/bin/env bash
# Capture timings on an Xvfb desktop of two 1920x1080 displays side by side, with openbox
# and a tray host (the end-to-end harness, its screen widened to 3840x1080):
#   - what the user sees: from the capture shortcut pressed through XTest to the frozen
#     desktop painted on every display (one pixel of each display sampled on the root
#     window about every 2 ms; the root painted one known colour), with the main window
#     shown (so with its 180 ms settle) and with it hidden in the tray; and, in the same
#     run, Flameshot's `flameshot gui` to its frozen desktop as the reference; also the
#     time a sample showed something other than the bare or the frozen desktop (a blank
#     overlay), and the program's peak memory (with its page processes) while a capture opens;
#   - `capture()` of each display, `capture_displays`, `compose_region` of the whole
#     desktop and the PNG encoding of a handed-over region, through the program's own X11
#     capture (build/snapveil_capture_bench, 9 runs) on a busy desktop (a wallpaper on the
#     left display, lines of text on the right one).
# Prints medians; asserts no time. Set BENCH_RUNS to change the number of runs (default 7).
export E2E_SCREEN=3840x1080x24
source "$(dirname "$0")/../tests/e2e/lib.sh"
runs="${BENCH_RUNS:-7}"
timer="$(dirname "$0")/capture_paint_timer.py"

xrandr --setmonitor '*LEFT' 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null
# ImageMagick's display answers 1 even when it has set the root background, so the
# result is checked by its colours instead.
convert -size 1920x1080 plasma:steelblue-white -seed 7 \
  \( -size 1920x1080 xc:white -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 18 -fill '#1f2937' \
     -annotate +40+60 "$(for i in $(seq 1 40); do echo "Line $i: DATABASE_URL=postgres://app:s3cret@db.internal:5432/main  status=ok"; done)" \) \
  +append "$E2E_TMP/desktop.png"
display -window root "$E2E_TMP/desktop.png" || true
painted() { [ "$(import -window root -format '%k' info:)" -gt 1000 ]; }
e2e_poll 30 painted || e2e_fail "the desktop background was not painted"

echo "two displays of 1920x1080 (Xvfb $DISPLAY)"
"$E2E_ROOT/build/snapveil_capture_bench" || e2e_fail "the capture bench driver failed"

# From here on the root is one known colour, which the timer recognises under any dimming.
export ROOT_COLOUR=dc2878
xsetroot -solid "#$ROOT_COLOUR"
# One sample near the bottom left corner of each display, clear of the main window, the
# tray host and the tools' toolbars and help texts.
points=(60,1020 1980,1020)

summary() {
  sort -n | awk -v what="$1" '{ t[NR] = $1; f[NR] = $2; b[NR] = $3; if ($4 > m) m = $4 } END {
    printf "%s: median %.0f ms (min %.0f, max %.0f; %d runs); first change of the screen %.0f ms (median)", what, t[int((NR + 1) / 2)], t[1], t[NR], NR, f[int((NR + 1) / 2)]
    blank = 0; for (i = 1; i <= NR; i++) blank += b[i]
    printf "; blank or foreign pixels shown %.0f ms in all", blank
    if (m > 0) printf "; peak memory %d MiB", m
    printf "\n" }'
}

e2e_start_window_manager
e2e_start_tray_host
e2e_start_snapveil
window="$(e2e_wait_for_window Snapveil)"
shortcut_grabbed() { python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" held ctrl+shift F10; }
e2e_poll 60 shortcut_grabbed || e2e_fail "the capture shortcut was never grabbed"
e2e_wait_tray_icon
# The main window away from the sampled pixels.
xdotool windowsize "$window" 900 600 windowmove "$window" 500 100

python3 "$timer" snapveil "$runs" "$SNAPVEIL_PID" "${points[@]}" >"$E2E_ARTIFACTS/shown.txt" ||
  e2e_fail "the capture with the main window shown did not paint its frozen desktop"
python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" close "$window"
# The tray icon's own window carries the application name too: the main window is followed by id.
main_hidden() { ! xwininfo -id "$window" | grep -q IsViewable; }
e2e_poll 30 main_hidden || e2e_fail "the main window did not go to the tray"
python3 "$timer" snapveil "$runs" "$SNAPVEIL_PID" "${points[@]}" >"$E2E_ARTIFACTS/hidden.txt" ||
  e2e_fail "the capture with the main window in the tray did not paint its frozen desktop"
kill "$SNAPVEIL_PID"
e2e_wait_exit "$SNAPVEIL_PID" 30

# Flameshot as a new user has it, without its first-start notice; its daemon runs already.
mkdir -p "$XDG_CONFIG_HOME/flameshot"
printf '[General]\nshowStartupLaunchMessage=false\n' >"$XDG_CONFIG_HOME/flameshot/flameshot.ini"
flameshot >"$E2E_ARTIFACTS/flameshot.out" 2>&1 &
e2e_track $!
flameshot_ready() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | grep -q flameshot; }
e2e_poll 60 flameshot_ready || e2e_fail "the Flameshot daemon did not start"
python3 "$timer" flameshot "$runs" "${points[@]}" >"$E2E_ARTIFACTS/flameshot.txt" ||
  e2e_fail "flameshot gui did not paint its frozen desktop"

summary "Snapveil, shortcut to frozen desktop on every display, main window hidden" <"$E2E_ARTIFACTS/hidden.txt"
summary "Snapveil, shortcut to frozen desktop on every display, main window shown (180 ms settle included)" <"$E2E_ARTIFACTS/shown.txt"
summary "reference: flameshot gui to its frozen desktop on every display" <"$E2E_ARTIFACTS/flameshot.txt"
median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
awk -v s="$(median "$E2E_ARTIFACTS/hidden.txt")" -v f="$(median "$E2E_ARTIFACTS/flameshot.txt")" \
  'BEGIN { printf "ratio Flameshot / Snapveil (main window hidden, medians of the same run): %.2f\n", f / s }'
