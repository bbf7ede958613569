#pragma once
// One recognition request as the page sends it: a first line naming the page's reader
// ("reader <name>\n"), then the image, either a grey PGM copy or the screenshot file itself
// (PNG, JPEG or WebP). The name ties the request to the reader's cancel, whichever of the
// two reaches the program first.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace snapveil::text_recognition {

inline constexpr size_t kMaxReaderNameLength = 64;

struct ReadRequest {
  std::string reader;
  std::span<const uint8_t> image;
};

/** Whether `name` can name a reader: 1 to 64 letters, digits and "-". */
bool is_reader_name(std::string_view name);

/** The reader and the image of a request body; the image stays in `body`. */
std::expected<ReadRequest, std::string> parse_read_request(std::span<const uint8_t> body);

/** Whether the image is a grey PGM copy rather than an image file. */
bool is_grey_copy(std::span<const uint8_t> image);

}  // namespace snapveil::text_recognition
