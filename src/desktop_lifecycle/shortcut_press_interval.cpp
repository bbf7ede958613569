#include "desktop_lifecycle/shortcut_press_interval.h"

namespace snapveil::desktop_lifecycle {
namespace {

using Duration = std::chrono::steady_clock::duration;

// Two stamps less than half the 32-bit range apart are read as the shorter way round.
constexpr std::chrono::milliseconds kStampHalfRange{uint32_t{1} << 31};

}  // namespace

Duration time_between_presses(const ShortcutPressTime& last, const ShortcutPressTime& press) {
  const Duration handled = press.handled > last.handled ? press.handled - last.handled : Duration::zero();
  if (!last.server_time || !press.server_time || handled >= kStampHalfRange) return handled;
  const auto made = static_cast<int32_t>(*press.server_time - *last.server_time);
  return made > 0 ? std::chrono::milliseconds(made) : Duration::zero();
}

}  // namespace snapveil::desktop_lifecycle
