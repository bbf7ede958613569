#pragma once
// PNG encoding of RGBA pictures. The error is the encoder's own text.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/rgba_image.h"

namespace snapveil {

class PngEncoder {
 public:
  virtual ~PngEncoder() = default;
  /** Truecolour with alpha, 8 bits a channel, fast compression, the "sub" row filter. */
  virtual std::expected<std::vector<uint8_t>, std::string> encode_rgba(const RgbaImage& image) = 0;
};

class LibpngEncoder final : public PngEncoder {
 public:
  std::expected<std::vector<uint8_t>, std::string> encode_rgba(const RgbaImage& image) override;
};

}  // namespace snapveil
