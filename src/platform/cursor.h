#pragma once
// The pointer's position on the desktop in physical pixels.

#include <expected>
#include <string>
#include <string_view>

namespace snapveil::platform {

struct CursorPosition {
  double x = 0;
  double y = 0;
};

class CursorSource {
 public:
  virtual ~CursorSource() = default;
  /** Asked through the window with this label; fails when the position cannot be had. */
  virtual std::expected<CursorPosition, std::string> cursor_position(std::string_view window_label) = 0;
};

}  // namespace snapveil::platform
