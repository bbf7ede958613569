#pragma once
// Reading the text of a grey image: lines and words with their confidence and their box in
// pixels of the image read. The recogniser first finds the text lines at the image's own
// size (a fraction of a read), lets the caller choose the enlargement from their heights,
// then reads. The recognition may take seconds; it runs on the caller's thread and stops
// early when the caller's cancel check answers true.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace snapveil::platform {

/** One byte of grey per pixel, row by row, no padding. */
struct GreyImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

struct TextBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct RecognizedWord {
  std::string text;
  double confidence = 0;
  TextBox box;
};

struct RecognizedLine {
  std::string text;
  double confidence = 0;
  TextBox box;
  std::vector<RecognizedWord> words;
};

struct RecognizedText {
  std::string text;
  std::vector<RecognizedLine> lines;
  /** The enlargement the image was read at; boxes are in pixels of the enlarged image. */
  uint32_t scale = 1;
};

/** Answers true once the caller no longer wants the result. */
using CancelCheck = std::function<bool()>;

/** Chooses the enlargement to read at from the heights of the text lines found at the image's own size. */
using ScaleChoice = std::function<uint32_t(const std::vector<double>& line_heights)>;

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  /**
   * Gets the engine ready ahead of the first read, on the caller's thread; nothing once it is.
   * A failure is the message the first read gives too.
   */
  virtual std::expected<void, std::string> prepare() { return {}; }
  /**
   * Reads `image` enlarged as `choose` says (1 reads it as it is). A cancelled read gives any
   * error; the caller discards it.
   */
  virtual std::expected<RecognizedText, std::string> recognize(const GreyImage& image, const ScaleChoice& choose,
                                                               const CancelCheck& cancelled) = 0;
};

}  // namespace snapveil::platform
