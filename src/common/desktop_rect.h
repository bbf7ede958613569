#pragma once
// A rectangle of the virtual desktop (all displays together) in physical pixels: a display,
// a capture source or a selection.

#include <cstdint>

namespace snapveil {

struct DesktopRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const DesktopRect&) const = default;
};

}  // namespace snapveil
