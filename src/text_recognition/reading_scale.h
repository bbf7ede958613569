#pragma once
// How much an image is enlarged before it is read. Screen text is 11 to 14 pixels high, far
// below the height the engine is trained for; read at twice its size it comes out right far
// more often. Text that is already large is read as it is: enlarged, its underscores blur
// into the letters beside them. Images too large to enlarge within the pixel budget are
// read as they are.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_recognizer.h"

namespace snapveil::text_recognition {

/** Largest enlarged image read, in pixels: a 2560 x 1440 screenshot at twice its size. */
inline constexpr uint64_t kMaxReadPixels = uint64_t{5120} * 2880;
/** Text lines whose median height is below this many pixels are read enlarged. */
inline constexpr double kSmallTextHeight = 20;

/** The enlargement for an image of this size whose text lines have these heights: 2 or 1. */
uint32_t reading_scale(uint32_t width, uint32_t height, const std::vector<double>& line_heights);

/** The result with every box divided by its scale: boxes of the enlarged image back in the image's pixels. */
platform::RecognizedText scale_boxes_down(platform::RecognizedText text);

/**
 * Reads `image` at the enlargement `reading_scale` chooses, or at `forced_scale`; the result
 * with its boxes in the image's pixels.
 */
std::expected<platform::RecognizedText, std::string> read_text(platform::TextRecognizer& recognizer,
                                                               const platform::GreyImage& image,
                                                               const platform::CancelCheck& cancelled,
                                                               const platform::ProgressReport& progress,
                                                               std::optional<uint32_t> forced_scale = std::nullopt);

}  // namespace snapveil::text_recognition
