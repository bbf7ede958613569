/*
 * Splits a request body into the reader name on its first line and the image bytes after it,
 * without copying the image.
 */
#include "text_recognition/read_request.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace snapveil::text_recognition {
namespace {
constexpr std::string_view kPrefix = "reader ";
constexpr const char* kNoReader = "The request for text recognition names no reader.";
}  // namespace

bool is_reader_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxReaderNameLength && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  });
}

std::expected<ReadRequest, std::string> parse_read_request(std::span<const uint8_t> body) {
  // Only enough bytes for the prefix, the longest name and its newline are searched: 7 + 64 + 1 =
  // 72. A newline farther in means there is no valid name.
  std::string_view text(reinterpret_cast<const char*>(body.data()),
                        std::min(body.size(), kPrefix.size() + kMaxReaderNameLength + 1));
  if (!text.starts_with(kPrefix)) return std::unexpected(kNoReader);
  size_t end = text.find('\n', kPrefix.size());
  if (end == std::string_view::npos) return std::unexpected(kNoReader);
  std::string_view name = text.substr(kPrefix.size(), end - kPrefix.size());
  if (!is_reader_name(name)) return std::unexpected(kNoReader);
  return ReadRequest{std::string(name), body.subspan(end + 1)};
}

// Only the P5 magic is checked here; `parse_grey_image` checks the rest of the header.
bool is_grey_copy(std::span<const uint8_t> image) { return image.size() >= 2 && image[0] == 'P' && image[1] == '5'; }

}  // namespace snapveil::text_recognition
