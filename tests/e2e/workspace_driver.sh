# Drives the workspace page of the real program like a user: real pointer and keyboard
# through xdotool, the page read through the test probe (workspace_probe.js).
# Source it after lib.sh. Functions:
#   ws_start [FILE...]             probe folder (FILEs, named from tests/e2e, join the probe),
#                                  file chooser by keyboard, window manager, program;
#                                  waits for the workspace behind the sign-in gate; sets WS_WINDOW
#                                  (the main window) and WS_LOG (the probe's lines)
#   ws_latest KEY                  the latest value the probe reported for KEY
#   ws_wait KEY PATTERN [SECONDS]  waits until the latest value of KEY matches the extended regex
#   ws_count KEY                   the latest value of a counter KEY of the probe (0 before its first)
#   ws_count_above KEY N           the counter KEY has passed N (for e2e_poll)
#   ws_calibrate                   maps page to screen coordinates (sets WS_DX, WS_DY)
#   ws_reveal NAME                 scrolls with the wheel until box NAME is wholly in view
#   ws_point NAME FX FY            echoes "X Y": the screen point at fractions FX, FY of box NAME
#   ws_click NAME                  reveals box NAME and clicks its centre
#   ws_wait_page_running           waits until the page's timers have run twice from now (a page
#                                  busy with a large image runs none)

WS_PROBE="$E2E_TMP/probe"
# How long a page busy with a large image (decoding it, preparing the scan engines) may hold
# its thread on a loaded machine: an upper bound of the waits for the page, not a target.
WS_BUSY=300
WS_LOG="$WS_PROBE/main.log"

ws_start() {
  mkdir -p "$WS_PROBE"
  e2e_probe_script "$WS_PROBE/main.js" workspace_probe.js "$@"
  export SNAPVEIL_TEST_PROBE="$WS_PROBE"
  e2e_keyboard_file_chooser
  e2e_start_window_manager
  e2e_start_snapveil
  WS_WINDOW="$(e2e_wait_for_window Snapveil)"
  ws_wait viewport '^[0-9]+ [0-9]+ 1$' 120
  # The workspace opens once the stored sign-in is restored and verified behind the gate.
  ws_wait box:choose '^-?[0-9]+ -?[0-9]+ [1-9][0-9]* [1-9][0-9]*$' 120
}

ws_latest() {
  [ -f "$WS_LOG" ] || return 0
  grep -- "^$1 " "$WS_LOG" | tail -n 1 | cut -d' ' -f2-
}

ws_matches() { [[ "$(ws_latest "$1")" =~ $2 ]]; }

ws_wait() {
  local key="$1" pattern="$2" seconds="${3:-60}"
  e2e_poll "$seconds" ws_matches "$key" "$pattern" ||
    e2e_fail "the page's $key is '$(ws_latest "$key")', waited ${seconds}s for /$pattern/ (page clock: $(ws_latest alive)s)"
}

ws_lines() { wc -l <"$WS_LOG"; }

ws_new_pointer_since() { tail -n +"$(($1 + 1))" "$WS_LOG" | grep -q '^pointer '; }

ws_calibrate() {
  local X Y WIDTH HEIGHT SCREEN WINDOW before px py
  eval "$(xdotool getwindowgeometry --shell "$WS_WINDOW")"
  before="$(ws_lines)"
  xdotool mousemove "$((X + 301))" "$((Y + 203))"
  e2e_poll 30 ws_new_pointer_since "$before" || e2e_fail "the page saw no pointer move"
  read -r px py <<<"$(ws_latest pointer)"
  WS_DX=$((X + 301 - px))
  WS_DY=$((Y + 203 - py))
}

ws_box() {
  local value
  value="$(ws_latest "box:$1")"
  [ -n "$value" ] && [ "$value" != none ] || e2e_fail "the page shows no $1 element"
  echo "$value"
}

ws_in_view() {
  local left top width height vw vh
  read -r left top width height <<<"$(ws_box "$1")"
  read -r vw vh _ <<<"$(ws_latest viewport)"
  [ "$top" -ge 0 ] && [ $((top + height)) -le "$vh" ] && [ "$left" -ge 0 ] && [ $((left + width)) -le "$vw" ]
}

ws_box_moved() { [ "$(ws_latest "box:$1")" != "$2" ]; }

ws_count() { local n; n="$(ws_latest "$1")"; echo "${n:-0}"; }

ws_count_above() { [ "$(ws_count "$1")" -gt "$2" ]; }

ws_reveal() {
  local name="$1" tries=0 before top _ vh wheels
  ws_wait still true "$WS_BUSY"
  until ws_in_view "$name"; do
    tries=$((tries + 1))
    [ "$tries" -le 40 ] || e2e_fail "could not scroll $name into view: $(ws_latest "box:$name")"
    before="$(ws_box "$name")"
    read -r _ top _ _ <<<"$before"
    read -r _ vh _ <<<"$(ws_latest viewport)"
    xdotool mousemove "$((WS_DX + 20))" "$((WS_DY + vh / 2))"
    wheels="$(ws_count wheels)"
    if [ "$top" -lt 0 ]; then xdotool click 4; else xdotool click 5; fi
    # A page busy with a large image takes the wheel, scrolls and reports late, after timers
    # that were due before the wheel: judged once the page itself has received the wheel.
    e2e_poll "$WS_BUSY" ws_count_above wheels "$wheels" || e2e_fail "the page received no wheel in ${WS_BUSY}s"
    e2e_poll "$WS_BUSY" ws_box_moved "$name" "$before" ||
      e2e_fail "the page received the wheel but did not scroll towards $name in ${WS_BUSY}s: $(ws_latest "box:$name")"
    ws_wait still true "$WS_BUSY"
  done
}

ws_point() {
  local left top width height
  read -r left top width height <<<"$(ws_box "$1")"
  awk -v l="$left" -v t="$top" -v w="$width" -v h="$height" -v fx="$2" -v fy="$3" -v dx="$WS_DX" -v dy="$WS_DY" \
    'BEGIN { printf "%d %d\n", l + w * fx + dx, t + h * fy + dy }'
}

ws_click() {
  local x y
  ws_reveal "$1"
  read -r x y <<<"$(ws_point "$1" 0.5 0.5)"
  xdotool mousemove "$x" "$y" click 1
}


ws_wait_page_running() {
  local from
  from="$(ws_lines)"
  ws_ticked_twice() { [ "$(tail -n +"$((from + 1))" "$WS_LOG" | grep -c '^alive ')" -ge 2 ]; }
  e2e_poll "$WS_BUSY" ws_ticked_twice || e2e_fail "the page's timers did not run for ${WS_BUSY}s"
}
