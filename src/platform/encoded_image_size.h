#pragma once
// The format and pixel size an image file states in its header, read without decoding
// anything: how an image the page holds by handle is measured, so that an absurd size is
// refused at the cost of its encoded bytes alone.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace snapveil::platform {

struct EncodedImageSize {
  /** The MIME type of the format, one of `kMeasuredImageTargets`. */
  std::string_view type;
  uint64_t width = 0;
  uint64_t height = 0;
};

/** The clipboard targets an image is read from, in order of preference: the formats measured below. */
inline constexpr std::array<std::string_view, 7> kMeasuredImageTargets = {
    "image/png", "image/jpeg", "image/webp", "image/gif", "image/bmp", "image/x-bmp", "image/x-MS-bmp"};

/** The format and size stated by a PNG, JPEG, WebP, GIF or BMP header; none for anything else or a cut-off header. */
std::optional<EncodedImageSize> encoded_image_size(std::span<const uint8_t> bytes);

}  // namespace snapveil::platform
