#pragma once
// The pixel size an image file states in its header, read without decoding anything: how
// a clipboard image is measured before its pixels exist, so that an absurd size is refused
// at the cost of its encoded bytes alone.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace snapveil::platform {

struct EncodedImageSize {
  uint64_t width = 0;
  uint64_t height = 0;
};

/** The clipboard targets an image is read from, in order of preference: the formats measured below. */
inline constexpr std::array<std::string_view, 7> kMeasuredImageTargets = {
    "image/png", "image/jpeg", "image/webp", "image/gif", "image/bmp", "image/x-bmp", "image/x-MS-bmp"};

/** The size stated by a PNG, JPEG, WebP, GIF or BMP header; none for anything else or a cut-off header. */
std::optional<EncodedImageSize> encoded_image_size(std::span<const uint8_t> bytes);

}  // namespace snapveil::platform
