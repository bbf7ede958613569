#pragma once
// How long after the last accepted capture shortcut press a new press came. A press can wait
// in the event queue while the program is busy, so the interval is taken between the times
// the display server stamped on the two presses, which are the times the user made them; the
// program's monotonic clock at handling stands in where a press has no stamp.

#include <chrono>
#include <cstdint>
#include <optional>

namespace snapveil::desktop_lifecycle {

struct ShortcutPressTime {
  std::chrono::steady_clock::time_point handled;  // the monotonic clock when the press was handled
  std::optional<uint32_t> server_time;            // the display server's stamp, milliseconds that wrap
};

/**
 * Time from `last` to `press`, never negative: a press made (or handled) before the last one
 * counts as no time passed. The stamps decide when both presses have one and the clock says
 * they are close enough together for the wrapping stamps to be read without doubt.
 */
std::chrono::steady_clock::duration time_between_presses(const ShortcutPressTime& last, const ShortcutPressTime& press);

}  // namespace snapveil::desktop_lifecycle
