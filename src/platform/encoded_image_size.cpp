/*
 * Reads an image's format and pixel size from its header bytes without decoding anything. Each
 * reader checks one format's signature and the bytes it needs, and returns none for anything else
 * or a cut-off header. encoded_image_size returns the first reader's answer. PNG and JPEG fields
 * are read big-endian; WebP, GIF and BMP fields are little-endian.
 */
#include "platform/encoded_image_size.h"

#include <algorithm>
#include <cstdlib>

namespace snapveil::platform {
namespace {

// These helpers do no bounds checks; each reader's size tests keep the offsets inside the span.
uint32_t be16(std::span<const uint8_t> b, size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }
uint32_t be32(std::span<const uint8_t> b, size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
uint32_t le16(std::span<const uint8_t> b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t le24(std::span<const uint8_t> b, size_t at) { return le16(b, at) | (uint32_t{b[at + 2]} << 16); }
uint32_t le32(std::span<const uint8_t> b, size_t at) { return le24(b, at) | (uint32_t{b[at + 3]} << 24); }

bool starts_with(std::span<const uint8_t> b, size_t at, std::string_view text) {
  return b.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, uint8_t byte) { return static_cast<uint8_t>(c) == byte; });
}

std::optional<EncodedImageSize> png_size(std::span<const uint8_t> b) {
  // 24 bytes cover the signature, the first chunk's length and type, and both sides: width at 16,
  // height at 20.
  if (b.size() < 24 || !starts_with(b, 0, "\x89PNG\r\n\x1a\n") || !starts_with(b, 12, "IHDR")) return std::nullopt;
  return EncodedImageSize{"image/png", be32(b, 16), be32(b, 20)};
}

/** The first frame header's size; markers are walked by their lengths up to the scan data. */
std::optional<EncodedImageSize> jpeg_size(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xff || b[1] != 0xd8) return std::nullopt;
  size_t at = 2;
  // Example: FF D8 FF E0 00 10 skips 2 + 16 bytes past the first marker and lands on the next one.
  while (at + 1 < b.size()) {
    if (b[at] != 0xff) return std::nullopt;
    const uint8_t marker = b[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
      at += 2;
      continue;
    }
    // Reaching end of image or the scan data before a frame header gives none, as does a length
    // that would be read past the end.
    if (marker == 0xd9 || marker == 0xda || at + 4 > b.size()) return std::nullopt;
    // Frame headers use C0–CF, except C4, C8 and CC, which belong to other segments in that range.
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      // After marker, length and precision byte, the height sits at at+5 and the width at at+7,
      // hence the swapped arguments.
      return EncodedImageSize{"image/jpeg", be16(b, at + 7), be16(b, at + 5)};
    }
    at += 2 + be16(b, at + 2);
  }
  return std::nullopt;
}

std::optional<EncodedImageSize> webp_size(std::span<const uint8_t> b) {
  if (b.size() < 30 || !starts_with(b, 0, "RIFF") || !starts_with(b, 8, "WEBP")) return std::nullopt;
  // Lossy frames hold 14-bit sides at 26 and 28; the top two bits are masked off.
  if (starts_with(b, 12, "VP8 ")) return EncodedImageSize{"image/webp", le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff};
  if (starts_with(b, 12, "VP8L")) {
    const uint32_t bits = le32(b, 21);
    // Each side is stored minus one in 14 bits: a stored 1919 gives 1920.
    return EncodedImageSize{"image/webp", (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
  }
  if (starts_with(b, 12, "VP8X"))
    return EncodedImageSize{"image/webp", le24(b, 24) + uint64_t{1}, le24(b, 27) + uint64_t{1}};
  return std::nullopt;
}

std::optional<EncodedImageSize> gif_size(std::span<const uint8_t> b) {
  if (b.size() < 10 || !(starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a"))) return std::nullopt;
  return EncodedImageSize{"image/gif", le16(b, 6), le16(b, 8)};
}

/** Core headers state 16-bit sides; later ones 32-bit, the height negative for top-down rows. */
std::optional<EncodedImageSize> bmp_size(std::span<const uint8_t> b) {
  if (b.size() < 26 || !starts_with(b, 0, "BM")) return std::nullopt;
  // A header size of 12 marks the core header, whose sides are 16 bits.
  if (le32(b, 14) == 12) return EncodedImageSize{"image/bmp", le16(b, 18), le16(b, 20)};
  const auto width = static_cast<int32_t>(le32(b, 18));
  const auto height = static_cast<int32_t>(le32(b, 22));
  // A negative height only means top-down rows and is taken as positive; a negative width is
  // refused.
  if (width < 0) return std::nullopt;
  return EncodedImageSize{"image/bmp", static_cast<uint64_t>(width), static_cast<uint64_t>(std::abs(int64_t{height}))};
}

}  // namespace

std::optional<EncodedImageSize> encoded_image_size(std::span<const uint8_t> bytes) {
  for (auto reader : {png_size, jpeg_size, webp_size, gif_size, bmp_size}) {
    if (auto size = reader(bytes)) return size;
  }
  return std::nullopt;
}

}  // namespace snapveil::platform
