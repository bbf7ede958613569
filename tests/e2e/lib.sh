#!/usr/bin/env bash
# Shared harness of the end-to-end tests: source it at the top of every tests/e2e/*.e2e.sh.
#
# Sourcing it re-runs the test inside its own `dbus-run-session`, then gives the test:
#   - a temporary folder $E2E_TMP holding HOME and every XDG_* folder (XDG_RUNTIME_DIR mode 0700);
#   - its own Xvfb on a free display (-displayfd), screen 2560x1080x24 (or $E2E_SCREEN when
#     set before sourcing), exported as DISPLAY;
#   - gnome-keyring's Secret Service, unlocked, on the session bus;
#   - a cleanup trap that kills only the processes the test started (newest first) and
#     removes $E2E_TMP (kept, with its path printed, when the test failed).
# Paths: $E2E_ROOT (the repository), $SNAPVEIL_BIN (build/test-program/snapveil, the test build), $E2E_ARTIFACTS
# (screenshots and program output; inside $E2E_TMP).
#
# Helpers (each fails the test with a message on timeout; timeouts are upper bounds of polls):
#   e2e_two_monitors                   splits the screen: 1920x1080 primary at 0,0 and 640x1080 at 1920,0
#   e2e_start_window_manager           starts openbox (where placement or focus matters) and waits
#                                      until it manages new windows (window_manager_ready.py)
#   e2e_start_tray_host                starts trayer as the notification-area host
#   e2e_wait_tray_icon                 waits until trayer's panel has embedded the program's icon
#   e2e_open_tray_menu [WINDOW_ID]     right-clicks the program's tray icon (the only client of trayer's
#                                      panel) until its menu shows; WINDOW_ID: a shown program window
#                                      that is not the menu
#   e2e_open_icon_menu WHERE [WINDOW_ID]  the same at the point "X Y" that the command WHERE echoes
#   e2e_start_snapveil [args...]       starts the program in the background, after a signed-in account
#                                      was stored (unless E2E_ACCOUNT=none; see account_service.sh); sets SNAPVEIL_PID;
#                                      output in $E2E_ARTIFACTS/snapveil.{out,err} (snapveil-N.* for the Nth start)
#   e2e_run_snapveil OUT ERR [args...] runs another copy in the foreground (at most 120 s); sets E2E_EXIT_CODE
#   e2e_track PID                      kills PID at cleanup
#   e2e_poll SECONDS CMD...            runs CMD every 0.1 s until it succeeds; fails when SECONDS pass
#   e2e_poll_for VAR SECONDS CMD...    the same, and sets VAR to what CMD echoed when it succeeded
#   e2e_wait_for_window NAME [SECONDS] echoes the id of a visible window titled exactly NAME
#   e2e_wait_window_gone NAME [SECONDS] waits until no visible window is titled NAME
#   e2e_window_size ID                 echoes "WIDTHxHEIGHT"
#   e2e_main_window                    echoes the id of the program's shown main window (the big window
#                                      titled Snapveil; a tray icon's window carries the same title)
#   e2e_wait_exit PID [SECONDS]        waits for a process started by this shell to end; sets E2E_EXIT_CODE
#   e2e_expect_shortcut_held SHORTCUT [SECONDS]  waits for the program's own report of its capture
#                                      shortcut (SHORTCUT as the program writes it, e.g. Ctrl+Shift+F10)
#                                      in $SNAPVEIL_E2E_EVENT_LOG (export it before the start), fails at
#                                      once with the program's words when it was refused, then checks
#                                      that the key is grabbed on the root window
#   e2e_events_from_here               the next program's reports start here in the event log
#                                      (e2e_start_snapveil calls it; call it before a start made otherwise)
#   e2e_keyboard_file_chooser          GTK file choosers start in the working folder with their location
#                                      entry focused (call before e2e_start_snapveil)
#   e2e_answer_chooser TITLE PATH [DONE]  types PATH into the file chooser titled TITLE, checks the
#                                      entry through the clipboard and presses Enter; answers again
#                                      while neither the chooser closed nor DONE (a command) holds
#   e2e_drag_selection LOG X1 Y1 X2 Y2 drags a selection on an open capture overlay whose probe
#                                      (overlay_selection_probe.js) writes LOG: once the page has drawn
#                                      the capture, pressed at X1,Y1 until the overlay reports the
#                                      anchor, let go at X2,Y2 (LOG holds only this capture's lines)
#   e2e_screenshot FILE [WINDOW_ID]    saves the root window (or one window) as PNG with ImageMagick's import
#   e2e_pixel FILE X Y                 echoes the pixel's colour as "r,g,b"
#   e2e_probe_script TARGET [FILE...]  writes a probe script (e.g. $SNAPVEIL_TEST_PROBE/main.js): the
#                                      shared helpers of probe_helpers.js, then the FILEs (names in
#                                      tests/e2e), or standard input without FILEs
#   e2e_has_line PATTERN [FILE]        a line of the probe log matches the grep PATTERN; FILE defaults
#                                      to $E2E_PROBE_LOG, the log the test names (for use with e2e_poll)
#   e2e_line_of KEY                    echoes the rest of the first line "KEY ..." of $E2E_PROBE_LOG
#   e2e_expect_line KEY EXPECTED       fails unless that rest is exactly EXPECTED
#   e2e_fail MESSAGE / e2e_pass MESSAGE
# Call e2e_wait_for_window and e2e_window_size in $(...); call e2e_run_snapveil and
# e2e_wait_exit directly (they set E2E_EXIT_CODE).
# A test also fails when the standard error of a program it started through these helpers
# holds a GTK or GDK critical: each one is a fault of the program, however the test went.
# A failure's message ends with the test's programs that still run and their page processes,
# so that a page that never reported can be told from one whose process was gone or stopped.

set -euo pipefail

E2E_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SNAPVEIL_BIN="${SNAPVEIL_BIN:-$E2E_ROOT/build/test-program/snapveil}"
# The build's own Node.js (scripts/install-node), also when a test is run by hand.
export PATH="$E2E_ROOT/build/node/bin:$PATH"

if [ -z "${SNAPVEIL_E2E_SESSION:-}" ]; then
  export SNAPVEIL_E2E_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

E2E_PIDS=()
E2E_PROGRAM_ERRS=()
E2E_TMP="$(mktemp -d "${TMPDIR:-/tmp}/snapveil-e2e.XXXXXX")"
E2E_ARTIFACTS="$E2E_TMP/artifacts"
mkdir -p "$E2E_ARTIFACTS"

e2e_cleanup() {
  local status=$? i
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${E2E_PIDS[$i]}" 2>/dev/null || true
  done
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    local n=0
    while kill -0 "${E2E_PIDS[$i]}" 2>/dev/null && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
    kill -9 "${E2E_PIDS[$i]}" 2>/dev/null || true
  done
  local err criticals
  for err in "${E2E_PROGRAM_ERRS[@]}"; do
    criticals="$(grep -E 'Gdk-CRITICAL|Gtk-CRITICAL' "$err" 2>/dev/null)" || continue
    echo "FAIL: the program reported GTK criticals in $(basename "$err"):" >&2
    echo "$criticals" >&2
    status=1
  done
  if [ "$status" -eq 0 ]; then
    # A web process of the program may still be finishing writes into the private home.
    for ((i = 0; i < 50; i++)); do rm -rf "$E2E_TMP" 2>/dev/null && break; sleep 0.1; done
    [ -e "$E2E_TMP" ] && echo "e2e: could not remove $E2E_TMP" >&2
    return 0
  else
    echo "e2e: artifacts kept in $E2E_TMP" >&2
    exit "$status"
  fi
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  for f in "$E2E_ARTIFACTS"/*.err; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
  done
  e2e_program_processes >&2
  exit 1
}

# The test's programs that still run, each with the processes under it (its page and network
# processes) as ps shows them: pid, state (R running, S sleeping, D waiting on a device,
# T stopped, Z ended but not reaped) and seconds since they started.
e2e_program_processes() {
  local pid programs=()
  for pid in "${E2E_PIDS[@]}"; do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = snapveil ] && programs+=("$pid")
  done
  if [ ${#programs[@]} -eq 0 ]; then
    echo "--- no program of this test runs"
    return 0
  fi
  echo "--- the test's programs that run, and the processes under them:"
  ps -o pid,ppid,stat,etimes,args -p "$(e2e_process_tree "${programs[@]}" | paste -sd,)" 2>/dev/null ||
    echo "(ps could not list them)"
}

e2e_process_tree() {
  local pid
  for pid in "$@"; do
    echo "$pid"
    e2e_process_tree $(pgrep -P "$pid" || true)
  done
}

# A command that fails where no check looks at its status ends the test (errexit): it says
# which, where the test would otherwise end without a word. A failure inside $(...) or a
# background job is its caller's to judge.
e2e_unchecked_failure() {
  [ "$BASH_SUBSHELL" = 0 ] || return 0
  e2e_fail "${2##*/}:$3: \`$4\` ended with status $1"
}
set -o errtrace
trap 'e2e_unchecked_failure $? "${BASH_SOURCE[0]}" "$LINENO" "$BASH_COMMAND"' ERR

e2e_pass() { echo "ok: $*"; }

e2e_track() { E2E_PIDS+=("$1"); }

e2e_poll() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# What the poll found is kept from the run that found it: a second look can miss it (a window
# between two states, say) and end the test without a word.
e2e_poll_for() {
  local _variable="$1" _seconds="$2" _found
  shift 2
  e2e_found() { _found="$("$@")"; }
  e2e_poll "$_seconds" e2e_found "$@" || return 1
  printf -v "$_variable" '%s' "$_found"
}

# --- the isolated session -------------------------------------------------------------
export HOME="$E2E_TMP/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
export XDG_CONFIG_DIRS="/etc/xdg"
export XDG_DATA_DIRS="/usr/local/share:/usr/share"
export NO_AT_BRIDGE=1
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 5 -screen 0 "${E2E_SCREEN:-2560x1080x24}" -nolisten tcp -noreset 5>"$E2E_TMP/display" 2>"$E2E_ARTIFACTS/xvfb.err" &
e2e_track $!
e2e_display_ready() { [ -s "$E2E_TMP/display" ]; }
e2e_poll 120 e2e_display_ready || e2e_fail "Xvfb did not report a display"
export DISPLAY=":$(head -n 1 "$E2E_TMP/display")"
# What the session bus starts on demand (the accessibility bus that the program's page
# processes ask for) runs in this test's folders and on its display. With the environment
# the bus started with, every test's accessibility bus took the same socket in the user's
# home from the others, and a page process of the program that met one whose registry could
# not reach its bus waited 25 s before it loaded its page.
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME \
  XDG_RUNTIME_DIR DISPLAY

printf 'snapveil-e2e' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$E2E_ARTIFACTS/keyring.out" 2>"$E2E_ARTIFACTS/keyring.log" &
e2e_track $!

# --- helpers --------------------------------------------------------------------------
e2e_probe_script() {
  local target="$1" file
  shift
  {
    echo "{"
    cat "$E2E_ROOT/tests/e2e/probe_helpers.js"
    if [ $# -eq 0 ]; then cat; fi
    for file in "$@"; do cat "$E2E_ROOT/tests/e2e/$file"; done
    echo "}"
  } >"$target"
}

e2e_has_line() {
  local file="${2:-$E2E_PROBE_LOG}"
  [ -f "$file" ] && grep -q -- "$1" "$file"
}

e2e_line_of() { grep -m1 -- "^$1 " "$E2E_PROBE_LOG" | cut -d' ' -f2-; }

e2e_expect_line() {
  local key="$1" expected="$2" got
  got="$(e2e_line_of "$key")"
  [ "$got" = "$expected" ] || e2e_fail "$key: got '$got', expected '$expected' (log: $(cat "$E2E_PROBE_LOG"))"
}

# The account service and a signed-in account before the program starts (account_service.sh).
source "$E2E_ROOT/tests/e2e/account_service.sh"

e2e_two_monitors() {
  xrandr --setmonitor '*LEFT' 1920/508x1080/286+0+0 screen >/dev/null
  xrandr --setmonitor RIGHT 640/169x1080/286+1920+0 none >/dev/null
}

e2e_start_window_manager() {
  openbox >"$E2E_ARTIFACTS/openbox.out" 2>"$E2E_ARTIFACTS/openbox.log" &
  e2e_track $!
  python3 "$E2E_ROOT/tests/e2e/window_manager_ready.py" 120 || e2e_fail "openbox did not start managing windows"
}

e2e_start_tray_host() {
  trayer --edge top --align right --widthtype request --height 24 \
    >"$E2E_ARTIFACTS/trayer.out" 2>"$E2E_ARTIFACTS/trayer.log" &
  e2e_track $!
}

e2e_wait_tray_icon() {
  local panel
  e2e_trayer_panel() { panel="$(xdotool search --name '^panel$' 2>/dev/null | head -n 1)"; [ -n "$panel" ]; }
  e2e_poll 30 e2e_trayer_panel || e2e_fail "trayer's panel window not found"
  e2e_icon_embedded() { xwininfo -tree -id "$panel" | grep -qE '^ +0x[0-9a-f]+ .*: \(.*\) +[1-9][0-9]*x[1-9][0-9]*\+'; }
  e2e_poll 30 e2e_icon_embedded || e2e_fail "no tray icon was embedded in trayer"
}

# Right-clicks at the point that the command WHERE echoes as "X Y" (asked again before each
# click) until a menu of the program shows; OTHER: a shown program window that is not the menu.
e2e_open_icon_menu() {
  local where="$1" other="${2:-}"
  # Apart from OTHER, the only shown window of the program's own class is the menu.
  e2e_menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --classname '^snapveil$' 2>/dev/null); do
      [ "$w" != "$other" ] && return 0
    done
    return 1
  }
  # A click that lands while the icon is still being laid out is lost: click again until the menu shows.
  e2e_right_click_icon() {
    local point
    point="$($where)"
    xdotool mousemove "${point% *}" "${point#* }" click 3
    e2e_poll 5 e2e_menu_open
  }
  e2e_poll 60 e2e_right_click_icon || e2e_fail "the tray menu did not open"
}

e2e_open_tray_menu() {
  e2e_wait_tray_icon
  e2e_trayer_panel_centre() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$(xdotool search --name '^panel$' | head -n 1)" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
  }
  e2e_open_icon_menu e2e_trayer_panel_centre "${1:-}"
}

E2E_STARTS=0
e2e_start_snapveil() {
  local name=snapveil
  E2E_STARTS=$((E2E_STARTS + 1))
  if [ "$E2E_STARTS" -gt 1 ]; then name="snapveil-$E2E_STARTS"; fi
  e2e_account_ready
  e2e_events_from_here
  E2E_PROGRAM_ERRS+=("$E2E_ARTIFACTS/$name.err")
  "$SNAPVEIL_BIN" "$@" >"$E2E_ARTIFACTS/$name.out" 2>"$E2E_ARTIFACTS/$name.err" &
  SNAPVEIL_PID=$!
  e2e_track "$SNAPVEIL_PID"
}

# The event log's size when the next program starts: its reports come after it.
E2E_EVENTS_FROM=0
e2e_events_from_here() { E2E_EVENTS_FROM="$(stat -c %s "${SNAPVEIL_E2E_EVENT_LOG:-}" 2>/dev/null || echo 0)"; }

# The program's first report since its start that settles its capture shortcut (registered,
# or an error that says why not) as shortcutStatus JSON; a report sent before the start-up
# registration (the tray's arrival, say) has neither and is passed over.
e2e_events_since_start() { tail -c "+$((E2E_EVENTS_FROM + 1))" "$SNAPVEIL_E2E_EVENT_LOG" 2>/dev/null; }

e2e_shortcut_report() {
  local report
  report="$(e2e_events_since_start |
    sed -n 's/^main snapveil:lifecycle-updated //p' |
    jq -c 'select(.shortcutStatus.registered or .shortcutStatus.error != null) | .shortcutStatus' 2>/dev/null |
    head -n 1)"
  [ -n "$report" ] && echo "$report"
}

# The key is asked about only once the program has reported: a probe that finds the key free
# holds it for a moment, and one that came while the program registered would take the key
# from it and leave it refused for good.
e2e_expect_shortcut_held() {
  local shortcut="$1" seconds="${2:-60}" report mods
  [ -n "${SNAPVEIL_E2E_EVENT_LOG:-}" ] || e2e_fail "the program's shortcut report is read from SNAPVEIL_E2E_EVENT_LOG, which the test did not export"
  e2e_poll_for report "$seconds" e2e_shortcut_report ||
    e2e_fail "the program reported no registration of its capture shortcut within ${seconds}s (its last report: $(
      e2e_events_since_start | grep lifecycle-updated | tail -n 1 || echo none))"
  [ "$(jq -r .registered <<<"$report")" = true ] ||
    e2e_fail "the program reported its capture shortcut refused: $(jq -r .error <<<"$report")"
  [ "$(jq -r .shortcut <<<"$report")" = "$shortcut" ] ||
    e2e_fail "the program registered $(jq -r .shortcut <<<"$report") where $shortcut was expected"
  mods="${shortcut%+*}"
  python3 "$E2E_ROOT/tests/e2e/x11_key_grab.py" held "${mods,,}" "${shortcut##*+}" ||
    e2e_fail "the program reported $shortcut registered, but no client holds it on the root window"
}

e2e_run_snapveil() {
  local out="$1" err="$2"
  shift 2
  e2e_account_ready
  E2E_PROGRAM_ERRS+=("$err")
  E2E_EXIT_CODE=0
  timeout 120 "$SNAPVEIL_BIN" "$@" >"$out" 2>"$err" || E2E_EXIT_CODE=$?
}

e2e_visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }

e2e_wait_for_window() {
  local name="$1" seconds="${2:-120}" id=""
  e2e_has_window() { id="$(e2e_visible_window "$name")"; [ -n "$id" ]; }
  e2e_poll "$seconds" e2e_has_window || e2e_fail "no visible window titled '$name' within ${seconds}s"
  echo "$id"
}

e2e_wait_window_gone() {
  local name="$1" seconds="${2:-120}"
  e2e_window_absent() { [ -z "$(e2e_visible_window "$name")" ]; }
  e2e_poll "$seconds" e2e_window_absent || e2e_fail "a window titled '$name' is still visible after ${seconds}s"
}

e2e_window_size() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH}x${HEIGHT}"
}

e2e_main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Snapveil$' 2>/dev/null); do
    [ "$(e2e_window_size "$id" | cut -dx -f1)" -ge 900 ] && { echo "$id"; return 0; }
  done
  return 1
}

e2e_wait_exit() {
  local pid="$1" seconds="${2:-120}"
  e2e_gone() { ! kill -0 "$pid" 2>/dev/null; }
  e2e_poll "$seconds" e2e_gone || e2e_fail "process $pid still runs after ${seconds}s"
  E2E_EXIT_CODE=0
  wait "$pid" || E2E_EXIT_CODE=$?
}

e2e_drag_selection() {
  local log="$1" x1="$2" y1="$3" x2="$4" y2="$5"
  e2e_anchored() { e2e_has_line "^selection {\"x\":$x1,\"y\":$y1,\"width\":0,\"height\":0}\$" "$log"; }
  e2e_poll 120 e2e_has_line "^drawn" "$log" || e2e_fail "the overlay's page did not draw the capture: $(cat "$log" 2>/dev/null)"
  xdotool mousemove "$x1" "$y1" mousedown 1
  e2e_poll 30 e2e_anchored || e2e_fail "the drag did not begin on the overlay at $x1,$y1: $(cat "$log" 2>/dev/null)"
  xdotool mousemove $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
  xdotool mousemove "$x2" "$y2" mouseup 1
}

e2e_screenshot() {
  local file="$1" window="${2:-root}"
  import -window "$window" "$file"
}

e2e_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

e2e_keyboard_file_chooser() {
  export GSETTINGS_BACKEND=keyfile
  gsettings set org.gtk.Settings.FileChooser location-mode filename-entry
  gsettings set org.gtk.Settings.FileChooser startup-mode cwd
}

e2e_window_gone() { ! xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }

e2e_clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

# The entry is read back through the clipboard before Enter: the chooser reloads while a
# path is typed and can drop a key then.
e2e_answer_chooser() {
  local title="$1" path="$2" done_check="${3:-}" dialog attempt
  dialog="$(e2e_wait_for_window "$title" 60)"
  [ -n "$done_check" ] || done_check="e2e_window_gone $dialog"
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 30 "$path"
    xdotool key ctrl+a ctrl+c
    if e2e_poll 10 e2e_clipboard_is "$path"; then
      xdotool key Return
      e2e_poll 30 $done_check && return 0
    fi
    echo "the chooser '$title' did not take $path (attempt $attempt, entry '$(xclip -selection clipboard -o 2>/dev/null)')" >&2
    e2e_screenshot "$E2E_ARTIFACTS/chooser-$attempt.png"
  done
  e2e_fail "the chooser '$title' did not take $path"
}
