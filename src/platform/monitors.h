#pragma once
// The shell's view of the monitors: physical geometry, scale factor and the primary one.
// Answered by the main thread; a caller on another thread waits for it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/desktop_rect.h"

namespace snapveil::platform {

struct Monitor : DesktopRect {
  double scale_factor = 1.0;

  bool operator==(const Monitor&) const = default;
};

class MonitorSource {
 public:
  virtual ~MonitorSource() = default;
  /** Every monitor, in the shell's order. */
  virtual std::expected<std::vector<Monitor>, std::string> available_monitors() = 0;
  /** The primary monitor, or none when the shell names none. */
  virtual std::expected<std::optional<Monitor>, std::string> primary_monitor() = 0;
};

}  // namespace snapveil::platform
