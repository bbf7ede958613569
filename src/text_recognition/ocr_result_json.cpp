/*
 * Turns a recognition result into the page's JSON record, with keys kept in insertion order,
 * trimming every text and leaving out entries that end up empty.
 */
#include "text_recognition/ocr_result_json.h"

#include <string_view>

namespace snapveil::text_recognition {
namespace {

/** Without the white space at either end, as the page's String.prototype.trim leaves it for ASCII text. */
std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  size_t first = text.find_first_not_of(kSpace);
  // Text that is empty or all white space trims to an empty string; otherwise "  ab \n" gives
  // "ab".
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

nlohmann::ordered_json box_json(const platform::TextBox& box) {
  return {{"x", box.x}, {"y", box.y}, {"width", box.width}, {"height", box.height}};
}

}  // namespace

nlohmann::ordered_json ocr_result_json(const platform::RecognizedText& text) {
  auto lines = nlohmann::ordered_json::array();
  auto words = nlohmann::ordered_json::array();
  for (const auto& line : text.lines) {
    auto line_words = nlohmann::ordered_json::array();
    for (const auto& word : line.words) {
      std::string word_text = trimmed(word.text);
      if (word_text.empty()) continue;
      line_words.push_back({{"text", word_text}, {"confidence", word.confidence}, {"box", box_json(word.box)}});
    }
    // The line's kept words join the flat list before the line's own text is checked, which is how
    // a line dropped for empty text still contributes its words.
    for (const auto& word : line_words) words.push_back(word);
    std::string line_text = trimmed(line.text);
    if (line_text.empty()) continue;
    lines.push_back({{"text", line_text},
                     {"confidence", line.confidence},
                     {"box", box_json(line.box)},
                     {"words", std::move(line_words)}});
  }
  return {{"text", trimmed(text.text)}, {"lines", std::move(lines)}, {"words", std::move(words)}};
}

std::string ocr_result_text(const platform::RecognizedText& text) {
  // An indent of -1 gives compact output, and ensure_ascii false leaves non-ASCII UTF-8 unescaped.
  return ocr_result_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace snapveil::text_recognition
