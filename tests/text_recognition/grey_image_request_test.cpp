/*
 * Checks that parse_grey_image reads the size and pixels of a binary grey PGM with one byte per
 * pixel. It also checks that malformed, empty and oversized files are refused, each with its own
 * reason.
 */
#include "text_recognition/grey_image_request.h"

#include <gtest/gtest.h>

namespace snapveil::text_recognition {
namespace {

// Builds a file from a header text followed by `pixels` bytes of one value, so the byte count can
// match, fall short of or exceed the header's size.
std::vector<uint8_t> pgm(const std::string& header, size_t pixels, uint8_t value = 7) {
  std::vector<uint8_t> file(header.begin(), header.end());
  file.insert(file.end(), pixels, value);
  return file;
}

TEST(GreyImageRequest, ReadsSizeAndPixelsPastCommentsAndWhiteSpace) {
  // Header fields may be split by any white space, including a tab and a carriage return, and a
  // comment line may come between them.
  for (const std::string header : {"P5\n3 2\n255\n", "P5 3 2 255 ", "P5\n# made by the page\n3\t2\r\n255\n"}) {
    auto image = parse_grey_image(pgm(header, 6));
    ASSERT_TRUE(image) << header << ": " << image.error();
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->pixels, std::vector<uint8_t>(6, 7));
  }
}

// A side too long to parse is refused as malformed rather than wrapping into a small value, and a
// zero side counts as empty.
TEST(GreyImageRequest, RefusesWhatIsNotAWholeGreyImageWithItsReason) {
  constexpr const char* kNotGrey = "The image for text recognition is not a grey PGM image.";
  constexpr const char* kTooLarge = "The image for text recognition is too large.";
  constexpr const char* kEmpty = "The image for text recognition is empty.";
  // One past the side limit must report too large, not malformed.
  const std::string huge_side = std::to_string(kMaxImageSide + 1);
  const struct {
    std::vector<uint8_t> file;
    const char* error;
  } cases[] = {
      {{}, kNotGrey},
      {pgm("P6\n3 2\n255\n", 18), kNotGrey},    // colour
      {pgm("P2\n3 2\n255\n", 6), kNotGrey},     // text form
      {pgm("P5\n3 2\n65535\n", 12), kNotGrey},  // two bytes per pixel
      {pgm("P5\n3 2\n255\n", 5), kNotGrey},     // truncated
      {pgm("P5\n3 2\n255\n", 7), kNotGrey},     // extra bytes
      {pgm("P5\n3 2\n255", 0), kNotGrey},       // header without its end
      {pgm("P5\n-3 2\n255\n", 6), kNotGrey},    // negative side
      {pgm("P5\n0 2\n255\n", 0), kEmpty},
      {pgm("P5\n2 0\n255\n", 0), kEmpty},
      {pgm("P5\n" + huge_side + " 1\n255\n", 0), kTooLarge},
      {pgm("P5\n8193 8192\n255\n", 0), kTooLarge},                 // past the pixel budget
      {pgm("P5\n99999999999999999999999 1\n255\n", 0), kNotGrey},  // no overflow
  };
  for (const auto& c : cases) {
    auto image = parse_grey_image(c.file);
    // Only the first 40 bytes are printed, so a long pixel run does not flood the failure output.
    ASSERT_FALSE(image) << std::string(c.file.begin(), c.file.end()).substr(0, 40);
    EXPECT_EQ(image.error(), c.error) << std::string(c.file.begin(), c.file.end()).substr(0, 40);
  }
}

}  // namespace
}  // namespace snapveil::text_recognition
