#pragma once
// The image of one recognition request: a binary PGM (P5) file of one grey byte per pixel,
// as the page sends each pass's copy. Sizes are bounded so that a request can never make
// the engine allocate more than a large screenshot enlarged for reading needs.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/text_recognizer.h"

namespace snapveil::text_recognition {

inline constexpr uint32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImagePixels = uint64_t{40} << 20;

/** The grey image of a P5 file with maximum value 255, or the reason it is refused. */
std::expected<platform::GreyImage, std::string> parse_grey_image(std::span<const uint8_t> file);

}  // namespace snapveil::text_recognition
