#pragma once
// Reading images of any size the workspace takes with bounded memory: an image larger
// than a large screenshot is read in full-width bands, one after another, each small
// enough to be read enlarged. Neighbouring bands overlap, so every text line lower than the
// overlap lies whole inside a band; each band keeps only the lines whose middle lies in its
// own share of the image (the shares meet halfway across each overlap), so a line is
// kept once, from the band that holds all of it. Boxes come back in the image's pixels.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/text_recognizer.h"

namespace snapveil::text_recognition {

/** Images up to this many pixels are read whole: a 2560 x 1440 screenshot. */
inline constexpr uint64_t kWholeReadPixels = uint64_t{2560} * 1440;
/** Rows shared by neighbouring bands: taller than any line of screen text. */
inline constexpr uint32_t kBandOverlap = 128;
/** Fewest rows of a band, however wide the image. */
inline constexpr uint32_t kMinBandRows = 384;

struct Band {
  uint32_t top = 0;
  uint32_t rows = 0;
  /** The band's share: lines whose middle row lies in [keep_from, keep_to). */
  double keep_from = 0;
  double keep_to = 0;
};

/** The bands an image of this size is read in, top to bottom; one for an image read whole. */
std::vector<Band> reading_bands(uint32_t width, uint32_t height);

/**
 * Reads `image` band by band, each at the enlargement `reading_scale` chooses for it, and
 * reports the percent of the whole read: as each band starts and ends, and as the engine
 * reads its lines.
 */
std::expected<platform::RecognizedText, std::string> read_in_bands(platform::TextRecognizer& recognizer,
                                                                   const platform::GreyImage& image,
                                                                   const platform::CancelCheck& cancelled,
                                                                   const platform::ProgressReport& progress);

}  // namespace snapveil::text_recognition
