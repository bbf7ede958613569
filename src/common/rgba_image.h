#pragma once
// An RGBA picture with 8 bits a channel, not premultiplied.

#include <cstdint>
#include <vector>

namespace snapveil {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, each pixel R, G, B, A

  bool operator==(const RgbaImage&) const = default;
};

}  // namespace snapveil
