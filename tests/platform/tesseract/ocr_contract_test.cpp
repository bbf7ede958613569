// The native recogniser against the OCR result contract the page's engine passes too
// (tests/fixtures/ocr_contract/cases.json), on the page's own packaged language data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>

#include <zlib.h>
#include <nlohmann/json.hpp>

#include "platform/tesseract/tesseract_text_recognizer.h"
#include "text_recognition/banded_reading.h"
#include "text_recognition/grey_image_request.h"
#include "text_recognition/ocr_result_json.h"
#include "text_recognition/reading_scale.h"

namespace snapveil::platform::tesseract_ocr {
namespace {

using nlohmann::json;

// Fixture paths are built on SNAPVEIL_SOURCE_DIR, so the files are found whatever directory the
// test runs from.
const std::string kFixtures = std::string(SNAPVEIL_SOURCE_DIR) + "/tests/fixtures/ocr_contract/";

// A missing file reads as an empty vector, not an error, so the failure shows later where the
// bytes are parsed.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parses the fixture list anew on each call; a malformed file makes json::parse throw, which fails
// the test that asked for it.
json cases() {
  std::ifstream in(kFixtures + "cases.json");
  return json::parse(in)["cases"];
}

/** A box inside the image (one pixel of slack for rounding). */
void expect_box_within(const json& box, double width, double height) {
  double x = box["x"], y = box["y"], w = box["width"], h = box["height"];
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // The one pixel of slack lets an edge that rounds past the image still pass: in a 200-wide
  // image, x 150 with w 50.6 ends at 200.6, which is at most 201.
  EXPECT_LE(x + w, width + 1);
  EXPECT_LE(y + h, height + 1);
}

/** A word's centre lies on its line (a word's box may reach past the line's). */
void expect_centre_on(const json& word, const json& line) {
  // Only the centre is held to the line: a word at x 10 with width 20 has centre 20, which must
  // lie in the line's x-range widened by one pixel on each side.
  double cx = double(word["x"]) + double(word["width"]) / 2;
  double cy = double(word["y"]) + double(word["height"]) / 2;
  EXPECT_GE(cx, double(line["x"]) - 1);
  EXPECT_LE(cx, double(line["x"]) + double(line["width"]) + 1);
  EXPECT_GE(cy, double(line["y"]) - 1);
  EXPECT_LE(cy, double(line["y"]) + double(line["height"]) + 1);
}

void expect_contract(const json& expected, const json& result) {
  double width = expected["width"], height = expected["height"];
  json flat_words = json::array();
  for (const auto& line : result["lines"]) {
    std::string text = line["text"];
    // An ASSERT inside this void helper ends only the helper on an empty line; the calling test
    // carries on.
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.front())) ||
                 std::isspace(static_cast<unsigned char>(text.back())))
        << "line text is trimmed: " << text;
    EXPECT_GE(double(line["confidence"]), 0);
    EXPECT_LE(double(line["confidence"]), 100);
    expect_box_within(line["box"], width, height);
    for (const auto& word : line["words"]) {
      std::string word_text = word["text"];
      EXPECT_FALSE(word_text.empty());
      EXPECT_EQ(word_text.find(' '), std::string::npos);
      expect_box_within(word["box"], width, height);
      expect_centre_on(word["box"], line["box"]);
      flat_words.push_back(word);
    }
  }
  EXPECT_EQ(result["words"], flat_words) << "the flat word list is the lines' words in order";
  EXPECT_GE(result["words"].size(), size_t(expected["minWords"]));
  // A case that expects no lines demands the exact empty result, with empty text, not merely zero
  // lines.
  if (expected["lines"].empty()) {
    EXPECT_EQ(result, json({{"text", ""}, {"lines", json::array()}, {"words", json::array()}}));
  }
  for (const auto& want : expected["lines"]) {
    std::string contains = want["contains"];
    // The first line containing the wanted string is the one whose top is checked, so when two
    // lines match, only the first is checked.
    auto found = std::find_if(result["lines"].begin(), result["lines"].end(), [&](const json& line) {
      return std::string(line["text"]).find(contains) != std::string::npos;
    });
    ASSERT_NE(found, result["lines"].end()) << "no line reads " << contains << " in " << result["text"];
    double top = (*found)["box"]["y"];
    EXPECT_GE(top, double(want["topWithin"][0])) << contains;
    EXPECT_LE(top, double(want["topWithin"][1])) << contains;
    EXPECT_NE(std::string(result["text"]).find(contains), std::string::npos);
  }
}

TEST(OcrContract, NativeRecognitionPassesEveryCaseAtEachScale) {
  TesseractTextRecognizer recognizer(packaged_language_data);
  for (const auto& expected : cases()) {
    auto image = text_recognition::parse_grey_image(read_file(kFixtures + std::string(expected["image"])));
    ASSERT_TRUE(image) << image.error();
    // Each image is read at scale 1 and at scale 2, with a cancel check that never fires and no
    // progress callback.
    for (uint32_t scale : {1u, 2u}) {
      SCOPED_TRACE(std::string(expected["name"]) + " at scale " + std::to_string(scale));
      auto text = text_recognition::read_text(
          recognizer, *image, [] { return false; }, nullptr, scale);
      ASSERT_TRUE(text) << text.error();
      expect_contract(expected, text_recognition::ocr_result_json(*text));
      // An engine let go is made again for the next read.
      recognizer.release();
    }
  }
}

/** The case's image pasted at `top` into an image of `width` x `height` of its background's grey. */
platform::GreyImage planted(const platform::GreyImage& text, uint32_t width, uint32_t height, uint32_t top) {
  // The background takes the case image's top-left pixel, so the pasted text sits on its own grey.
  platform::GreyImage image{width, height, std::vector<uint8_t>(size_t{width} * height, text.pixels.front())};
  // Row y of the text lands at row top + y from column 0, and the columns past the text's width
  // keep the background. Callers must keep top + text.height within height, because copy_n checks
  // nothing.
  for (uint32_t y = 0; y < text.height; ++y) {
    std::copy_n(text.pixels.begin() + static_cast<std::ptrdiff_t>(size_t{y} * text.width), text.width,
                image.pixels.begin() + static_cast<std::ptrdiff_t>(size_t{top + y} * width));
  }
  return image;
}

TEST(OcrContract, AScrolledPageTallerThanABandIsReadToItsEndInSourcePixels) {
  TesseractTextRecognizer recognizer(packaged_language_data);
  auto text = text_recognition::parse_grey_image(read_file(kFixtures + "credentials-light.pgm"));
  ASSERT_TRUE(text);
  // Near the far end, and across the seam of two bands, of a 1920 x 20,000 page.
  const auto bands = text_recognition::reading_bands(1920, 20000);
  ASSERT_GT(bands.size(), 2u);
  // With 19,800 the text starts 200 rows from the page's end. With bands[3].top - 40 it starts 40
  // rows above where bands[3] begins, so the line crosses into that band.
  for (uint32_t top : {19800u, bands[3].top - 40}) {
    SCOPED_TRACE("text at row " + std::to_string(top));
    std::vector<int> percents;
    auto result = text_recognition::read_in_bands(
        recognizer, planted(*text, 1920, 20000, top), [] { return false; },
        [&percents](int percent) { percents.push_back(percent); });
    ASSERT_TRUE(result) << result.error();
    json read = text_recognition::ocr_result_json(*result);
    int secrets = 0;
    for (const auto& line : read["lines"]) {
      if (std::string(line["text"]).find("Hunter2secret") == std::string::npos) continue;
      ++secrets;
      EXPECT_NEAR(double(line["box"]["y"]), top + 18.0, 10);
    }
    EXPECT_EQ(secrets, 1) << "read once, in the band that holds the whole line: " << read["text"];
    EXPECT_NE(std::string(read["text"]).find("correct-horse-battery-staple"), std::string::npos);
    ASSERT_FALSE(percents.empty());
    // Progress reported across the bands never goes back and never passes 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LE(percents.back(), 100);
  }
}

TEST(OcrContract, DecodesImageFilesToGreyAndRefusesOversizedOnesFromTheirHeader) {
  TesseractTextRecognizer recognizer([] { return std::nullopt; });
  // The stated 16,384 x 16,384 stays under the first value, but its 268,435,456 pixels are four
  // times the second, 67,108,864.
  const platform::ImageLimits limits{32767, uint64_t{8192} * 8192};
  // A 2 x 1 RGB PNG of pure red and pure blue, and the same file stating 16,384 x 16,384.
  const std::vector<uint8_t> red_blue = read_file(kFixtures + "red-blue.png");
  auto grey = recognizer.decode_grey(red_blue, limits);
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->width, 2u);
  EXPECT_EQ(grey->height, 1u);
  // 0.299 x 255 = 76.2 for red and 0.114 x 255 = 29.1 for blue, giving the expected 76 and 29.
  EXPECT_EQ(grey->pixels, (std::vector<uint8_t>{76, 29})) << "0.299 R and 0.114 B";

  std::vector<uint8_t> huge = red_blue;
  // A PNG's IHDR holds the width at bytes 16 to 19 and the height at 20 to 23, big-endian. For a 2
  // x 1 image the upper two bytes are zero, so writing 0x40, 0 into the lower two makes 0x4000,
  // which is 16,384.
  for (size_t side : {16, 20}) {
    huge[side + 2] = 0x40;
    huge[side + 3] = 0;
  }
  // The chunk's CRC covers its type and data, the 17 bytes from offset 12, and is stored
  // big-endian at 29 to 32. Recomputing it leaves the file otherwise valid, so the refusal has to
  // come from the stated size.
  const uLong crc = crc32(0, huge.data() + 12, 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  auto refused = recognizer.decode_grey(huge, limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The image for text recognition is too large.");

  // An empty buffer, a GIF signature, and a PNG cut at 40 bytes, past its 33-byte signature and
  // header, must each fail with the same message.
  for (const auto& bad : {std::vector<uint8_t>{}, std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'},
                          std::vector<uint8_t>(red_blue.begin(), red_blue.begin() + 40)}) {
    auto undecodable = recognizer.decode_grey(bad, limits);
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error(), "The image for text recognition could not be decoded.");
  }
}

TEST(OcrContract, TheEnginesDiagnosticsStayOffTheStandardErrorWhichStaysTheProgramsOwn) {
  TesseractTextRecognizer recognizer(packaged_language_data);
  auto blank = text_recognition::parse_grey_image(read_file(kFixtures + "blank.pgm"));
  ASSERT_TRUE(blank);
  const platform::ImageLimits limits{32767, uint64_t{8192} * 8192};
  ::testing::internal::CaptureStderr();
  for (uint32_t scale : {1u, 2u}) {
    auto text = text_recognition::read_text(
        recognizer, *blank, [] { return false; }, nullptr, scale);
    EXPECT_TRUE(text && text->lines.empty());
  }
  EXPECT_FALSE(recognizer.decode_grey(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}, limits));
  // The program's own line must still arrive and be all that was captured, so standard error stays
  // open and the engine writes nothing to it.
  std::cerr << "Snapveil's own error" << std::endl;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Snapveil's own error\n");
}

TEST(OcrContract, ACancelledReadEndsWithoutResult) {
  TesseractTextRecognizer recognizer(packaged_language_data);
  auto image = text_recognition::parse_grey_image(read_file(kFixtures + "credentials.pgm"));
  ASSERT_TRUE(image);
  // The cancel check answers true from the start and the scale chooser answers 2; the read must
  // end with the cancellation message and no text.
  auto text = recognizer.recognize(
      *image, [](const std::vector<double>&) { return 2u; }, [] { return true; }, nullptr);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "OCR cancelled.");
}

TEST(OcrContract, MissingOrCorruptLanguageDataFailsWithTheEngineMessage) {
  platform::GreyImage image{4, 4, std::vector<uint8_t>(16, 255)};
  // No data at all and a few bytes that are not language data must both fail with the same
  // message.
  for (auto supplier : std::vector<LanguageDataSupplier>{
           [] { return std::nullopt; },
           [] {
             return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{0x1f, 0x8b, 1, 2, 3});
           }}) {
    TesseractTextRecognizer recognizer(supplier);
    auto text = recognizer.recognize(
        image, [](const std::vector<double>&) { return 1u; }, [] { return false; }, nullptr);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "The OCR engine could not start.");
  }
}

}  // namespace
}  // namespace snapveil::platform::tesseract_ocr
