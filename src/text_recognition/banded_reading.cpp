/*
 * Splits oversized images into overlapping full-width bands, reads each band with the
 * scale-choosing reader and merges the lines into one result in image coordinates. `reading_bands`
 * fixes the geometry once; `read_in_bands` crops each band, folds its progress into one overall
 * percent and drops lines outside the band's share.
 */
#include "text_recognition/banded_reading.h"

#include <algorithm>
#include <limits>

#include "text_recognition/reading_scale.h"

namespace snapveil::text_recognition {
namespace {

platform::GreyImage band_image(const platform::GreyImage& image, const Band& band) {
  // The pixels are stored row by row, so a band is one contiguous run of `rows * width` bytes
  // starting at row `top`.
  const size_t from = size_t{band.top} * image.width;
  const size_t count = size_t{band.rows} * image.width;
  return {image.width, band.rows,
          std::vector<uint8_t>(image.pixels.begin() + static_cast<std::ptrdiff_t>(from),
                               image.pixels.begin() + static_cast<std::ptrdiff_t>(from + count))};
}

void move_down(platform::TextBox& box, double rows) { box.y += rows; }

}  // namespace

std::vector<Band> reading_bands(uint32_t width, uint32_t height) {
  const double whole_image_end = std::numeric_limits<double>::infinity();
  // These are the rows that fit the whole-read budget at this width, never fewer than the minimum:
  // at width 5120, 3,686,400 / 5120 = 720 rows; at width 20000 it is 184, so 384 is used.
  const uint64_t fitting = std::max<uint64_t>(kMinBandRows, kWholeReadPixels / std::max<uint32_t>(width, 1));
  if (uint64_t{width} * height <= kWholeReadPixels || height <= fitting) return {{0, height, 0, whole_image_end}};
  const auto rows = static_cast<uint32_t>(fitting);
  // Each band starts 128 rows above the end of the previous one; bands have at least 384 rows, so
  // the step stays positive. At 5120 x 4000 the tops are 0, 592, 1184 and so on, with shares [0,
  // 656), [656, 1248) and so on, meeting 64 rows into each overlap.
  const uint32_t step = rows - kBandOverlap;
  std::vector<Band> bands;
  for (uint32_t top = 0;; top += step) {
    const bool last = top + rows >= height;
    // The first share starts at row 0 and the last runs to infinity, so no line falls outside
    // every share.
    Band band{top, last ? height - top : rows, bands.empty() ? 0 : top + kBandOverlap / 2.0,
              last ? whole_image_end : top + rows - kBandOverlap / 2.0};
    bands.push_back(band);
    if (last) return bands;
  }
}

std::expected<platform::RecognizedText, std::string> read_in_bands(platform::TextRecognizer& recognizer,
                                                                   const platform::GreyImage& image,
                                                                   const platform::CancelCheck& cancelled,
                                                                   const platform::ProgressReport& progress) {
  const std::vector<Band> bands = reading_bands(image.width, image.height);
  if (bands.size() == 1) return read_text(recognizer, image, cancelled, progress);
  const auto count = static_cast<int>(bands.size());
  int reported = -1;
  platform::RecognizedText whole;
  for (int index = 0; index < count; ++index) {
    const Band& band = bands[index];
    auto report = [&progress, &reported, index, count](int percent) {
      // Band `index` of `count` fills its equal slice of the whole percent: with 3 bands, 50% of
      // band 1 gives (100 + 50) / 3 = 50. Values no higher than the last one reported are dropped,
      // so the page only sees growth.
      const int overall = (index * 100 + percent) / count;
      if (overall <= reported || !progress) return;
      reported = overall;
      progress(overall);
    };
    // The engine reports only as it reads lines: a band without text reports nothing, so
    // each band's start and end are reported too.
    report(0);
    auto text = read_text(recognizer, band_image(image, band), cancelled, report);
    if (!text) return text;
    report(100);
    for (auto& line : text->lines) {
      // Boxes come back in band pixels, so adding the band's top places the middle in image rows
      // before it is compared with the share.
      const double middle = band.top + line.box.y + line.box.height / 2;
      if (middle < band.keep_from || middle >= band.keep_to) continue;
      move_down(line.box, band.top);
      for (auto& word : line.words) move_down(word.box, band.top);
      whole.text += line.text;
      if (!whole.text.ends_with('\n')) whole.text += '\n';
      whole.lines.push_back(std::move(line));
    }
  }
  return whole;
}

}  // namespace snapveil::text_recognition
