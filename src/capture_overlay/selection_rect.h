#pragma once
// A rectangle of the virtual desktop (all displays together) in physical pixels.

#include <cstdint>

namespace snapveil::capture_overlay {

struct SelectionRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const SelectionRect&) const = default;
};

}  // namespace snapveil::capture_overlay
