/*
 * Checks that encoded_image_size reads the MIME type and pixel size from the start of an encoded
 * file. Helpers build just the header bytes each format needs rather than whole images. The first
 * test reads a table of such headers, including sizes past 32 bits of area, a JPEG frame after
 * another segment and top-down BMPs. The second gives empty input, other formats, headers cut
 * short and invalid values, and expects no result.
 */
#include "platform/encoded_image_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snapveil::platform {
namespace {

// Copies the characters as bytes; literals holding zero bytes are first built into a std::string
// with an explicit length so the zeros are kept.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A 16-byte prefix followed by width and then height, each as four bytes, most significant first:
// 24 bytes in all, so resizing to 23 cuts the last byte of the height.
std::vector<uint8_t> png(uint32_t width, uint32_t height) {
  auto b = bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  for (uint32_t v : {width, height}) {
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<uint8_t>(v >> shift));
  }
  return b;
}

// The frame header ends with height and then width, two bytes each, most significant first;
// dropping the last byte cuts the width.
std::vector<uint8_t> jpeg_with_frame(uint16_t width, uint16_t height) {
  // Start, an APP0 segment of 16 bytes, a fill byte, then the frame header.
  auto b = bytes(std::string("\xff\xd8\xff\xe0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xff\xc0\x00\x11\x08", 26));
  for (uint16_t v : {height, width}) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  }
  return b;
}

// "BM" padded with zeros to 14 bytes, then three 32-bit fields, least significant byte first: 40,
// width, height. A negative height keeps its two's complement bits through the cast, so bmp(640,
// -480) is read as 480 high, while bmp(-4, 4) is refused.
std::vector<uint8_t> bmp(int32_t width, int32_t height) {
  auto b = bytes(std::string("BM", 2));
  b.resize(14, 0);
  for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
    for (int shift : {0, 8, 16, 24}) b.push_back(static_cast<uint8_t>(v >> shift));
  }
  return b;
}

// The 12-byte prefix with the chunk tag after it, padded with zeros to 20 bytes, then the fields,
// then zeros up to at least 30 bytes; for example "VP8L" with 5 field bytes gives 25 bytes, padded
// to 30.
std::vector<uint8_t> webp(const std::string& chunk, std::vector<uint8_t> fields) {
  auto b = bytes(std::string("RIFF\0\0\0\0WEBP", 12) + chunk);
  b.resize(20, 0);
  b.insert(b.end(), fields.begin(), fields.end());
  b.resize(std::max<size_t>(b.size(), 30), 0);
  return b;
}

// Widths and heights are uint64_t so that cases like 0xffffffff by 3, whose area needs more than
// 32 bits, compare without loss.
TEST(EncodedImageSize, ReadsTheFormatAndSizeEachHeaderStates) {
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::string_view type;
    uint64_t width, height;
  } cases[] = {
      {"png", png(16384, 16384), "image/png", 16384, 16384},
      {"png past 32 bits of area", png(0xffffffff, 3), "image/png", 0xffffffff, 3},
      {"jpeg after another segment", jpeg_with_frame(8000, 6000), "image/jpeg", 8000, 6000},
      {"gif", bytes(std::string("GIF89a\x00\x40\x10\x00", 10)), "image/gif", 16384, 16},
      {"bmp bottom-up", bmp(640, 480), "image/bmp", 640, 480},
      {"bmp top-down", bmp(640, -480), "image/bmp", 640, 480},
      {"bmp core header", bytes(std::string("BM\0\0\0\0\0\0\0\0\0\0\0\0\x0c\0\0\0\x80\x02\xe0\x01\0\0\0\0", 26)),
       "image/bmp", 640, 480},
      {"webp lossy", webp("VP8 ", {0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xe0, 0x01}), "image/webp", 640, 480},
      {"webp lossless", webp("VP8L", {0x2f, 0x7f, 0xc2, 0x77, 0x00}), "image/webp", 640, 480},
      {"webp extended", webp("VP8X", {0, 0, 0, 0, 0xff, 0x3f, 0x00, 0xff, 0x3f, 0x00}), "image/webp", 16384, 16384},
  };
  for (const auto& c : cases) {
    auto size = encoded_image_size(c.file);
    // ASSERT stops at the first empty result, since the lines below dereference it.
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->type, c.type) << c.name;
    EXPECT_EQ(size->width, c.width) << c.name;
    EXPECT_EQ(size->height, c.height) << c.name;
  }
}

TEST(EncodedImageSize, GivesNoneForOtherDataAndCutOffHeaders) {
  auto cut_png = png(10, 10);
  // 23 bytes keeps the width but not the whole height.
  cut_png.resize(23);
  auto jpeg_without_frame = bytes(std::string("\xff\xd8\xff\xda\x00\x02", 6));
  auto jpeg_cut_in_frame = jpeg_with_frame(10, 10);
  jpeg_cut_in_frame.resize(jpeg_cut_in_frame.size() - 1);
  for (const auto& file :
       {std::vector<uint8_t>{}, bytes("P5\n3 2\n255\n"), bytes("<svg width='9'/>"), cut_png, jpeg_without_frame,
        jpeg_cut_in_frame, bytes("GIF89a\x01"), bmp(-4, 4), webp("VP8Z", {1, 2, 3})}) {
    // The first 12 bytes of the input are printed to tell which case failed.
    EXPECT_FALSE(encoded_image_size(file)) << std::string(file.begin(), file.end()).substr(0, 12);
  }
}

}  // namespace
}  // namespace snapveil::platform
