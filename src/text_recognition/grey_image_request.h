#pragma once
// The image of one recognition request: a binary PGM (P5) file of one grey byte per pixel,
// as the page sends each pass's copy. Sizes are bounded by what the workspace accepts;
// larger images are read in bands, so the engine's memory stays bounded whatever the size.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/text_recognizer.h"

namespace snapveil::text_recognition {

/** The workspace's own limits: 32,767 pixels a side and 8192 x 8192 pixels in all. */
inline constexpr uint32_t kMaxImageSide = 32767;
inline constexpr uint64_t kMaxImagePixels = uint64_t{8192} * 8192;
inline constexpr platform::ImageLimits kImageLimits{kMaxImageSide, kMaxImagePixels};

/** The grey image of a P5 file with maximum value 255, or the reason it is refused. */
std::expected<platform::GreyImage, std::string> parse_grey_image(std::span<const uint8_t> file);

}  // namespace snapveil::text_recognition
