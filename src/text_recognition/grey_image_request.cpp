#include "text_recognition/grey_image_request.h"

#include <cctype>
#include <optional>

namespace snapveil::text_recognition {
namespace {

constexpr const char* kNotGreyImage = "The image for text recognition is not a grey PGM image.";
constexpr const char* kEmpty = "The image for text recognition is empty.";

/** Reads the header's fields: white space and comments between them, one white space after the last. */
class HeaderReader {
 public:
  explicit HeaderReader(std::span<const uint8_t> file) : file_(file) {}

  bool literal(std::string_view text) {
    if (file_.size() - at_ < text.size()) return false;
    for (char c : text) {
      if (file_[at_++] != static_cast<uint8_t>(c)) return false;
    }
    return true;
  }

  /** A decimal number after white space and comments; nothing past `limit`. */
  std::optional<uint64_t> number(uint64_t limit) {
    skip_space();
    uint64_t value = 0;
    size_t digits = 0;
    while (at_ < file_.size() && std::isdigit(file_[at_])) {
      value = value * 10 + (file_[at_++] - '0');
      if (value > limit) return std::nullopt;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  /** The single white-space byte that ends the header. */
  bool end_of_header() {
    if (at_ >= file_.size() || !std::isspace(file_[at_])) return false;
    ++at_;
    return true;
  }

  std::span<const uint8_t> rest() const { return file_.subspan(at_); }

 private:
  void skip_space() {
    while (at_ < file_.size()) {
      if (std::isspace(file_[at_])) {
        ++at_;
      } else if (file_[at_] == '#') {
        while (at_ < file_.size() && file_[at_] != '\n') ++at_;
      } else {
        return;
      }
    }
  }

  std::span<const uint8_t> file_;
  size_t at_ = 0;
};

}  // namespace

std::expected<platform::GreyImage, std::string> parse_grey_image(std::span<const uint8_t> file) {
  HeaderReader header(file);
  if (!header.literal("P5")) return std::unexpected(kNotGreyImage);
  // Sides past the limit are read far enough to tell "too large" from "not an image".
  constexpr uint64_t kReadLimit = uint64_t{1} << 40;
  auto width = header.number(kReadLimit);
  auto height = header.number(kReadLimit);
  auto maximum = header.number(kReadLimit);
  if (!width || !height || !maximum || *maximum != 255 || !header.end_of_header()) {
    return std::unexpected(kNotGreyImage);
  }
  if (*width == 0 || *height == 0) return std::unexpected(kEmpty);
  if (*width > kMaxImageSide || *height > kMaxImageSide || *width * *height > kMaxImagePixels) {
    return std::unexpected(platform::kImageTooLarge);
  }
  auto pixels = header.rest();
  if (pixels.size() != *width * *height) return std::unexpected(kNotGreyImage);
  return platform::GreyImage{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height),
                             std::vector<uint8_t>(pixels.begin(), pixels.end())};
}

}  // namespace snapveil::text_recognition
