/*
 * Picks the enlargement for a read from the median line height and the pixel budget, and maps
 * boxes from the enlarged image back to the original.
 */
#include "text_recognition/reading_scale.h"

#include <algorithm>

namespace snapveil::text_recognition {

uint32_t reading_scale(uint32_t width, uint32_t height, const std::vector<double>& line_heights) {
  constexpr uint32_t kScale = 2;
  if (line_heights.empty()) return 1;
  std::vector<double> heights = line_heights;
  // For an even count this takes the upper of the two middle heights; `nth_element` reorders only
  // the copy, leaving the caller's heights untouched.
  auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  if (*middle >= kSmallTextHeight) return 1;
  // With a median of 14 on a 2560 x 1440 image, 2560 * 1440 * 4 = 14,745,600, exactly the budget,
  // so the image is read at 2; one more row exceeds the budget and it is read at 1.
  uint64_t enlarged = uint64_t{width} * height * kScale * kScale;
  return enlarged <= kMaxReadPixels ? kScale : 1;
}

platform::RecognizedText scale_boxes_down(platform::RecognizedText text) {
  if (text.scale <= 1) return text;
  const double factor = 1.0 / text.scale;
  auto scale_box = [factor](platform::TextBox& box) {
    box = {box.x * factor, box.y * factor, box.width * factor, box.height * factor};
  };
  for (auto& line : text.lines) {
    scale_box(line.box);
    for (auto& word : line.words) scale_box(word.box);
  }
  // Resetting the scale makes a second call return the boxes unchanged instead of shrinking them
  // again.
  text.scale = 1;
  return text;
}

std::expected<platform::RecognizedText, std::string> read_text(platform::TextRecognizer& recognizer,
                                                               const platform::GreyImage& image,
                                                               const platform::CancelCheck& cancelled,
                                                               const platform::ProgressReport& progress,
                                                               std::optional<uint32_t> forced_scale) {
  auto choose = [&image, forced_scale](const std::vector<double>& heights) {
    return forced_scale ? *forced_scale : reading_scale(image.width, image.height, heights);
  };
  auto text = recognizer.recognize(image, choose, cancelled, progress);
  if (!text) return text;
  return scale_boxes_down(std::move(*text));
}

}  // namespace snapveil::text_recognition
