#pragma once
// Reading the text of a grey image: lines and words with their confidence and their box in
// pixels of the image read. The recogniser first finds the text lines at the image's own
// size (a fraction of a read), lets the caller choose the enlargement from their heights,
// then reads. The recognition may take seconds; it runs on the caller's thread and stops
// early when the caller's cancel check answers true. It reports how far the read has come
// as it goes. The recogniser also decodes image files (PNG, JPEG, WebP) into grey pixels.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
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

/** Told the percent (0 to 100) of the read done so far, each time it grows. */
using ProgressReport = std::function<void(int percent)>;

inline constexpr const char* kImageTooLarge = "The image for text recognition is too large.";
inline constexpr const char* kImageUndecodable = "The image for text recognition could not be decoded.";

/** Largest image accepted, checked from a file's header before anything is decoded. */
struct ImageLimits {
  uint32_t max_side = 0;
  uint64_t max_pixels = 0;
};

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
  /** Lets the engine and its data go; the next read or preparation makes it again. */
  virtual void release() {}
  /**
   * Reads `image` enlarged as `choose` says (1 reads it as it is). A cancelled read gives any
   * error; the caller discards it.
   */
  virtual std::expected<RecognizedText, std::string> recognize(const GreyImage& image, const ScaleChoice& choose,
                                                               const CancelCheck& cancelled,
                                                               const ProgressReport& progress) = 0;
  /**
   * The grey pixels of an image file (PNG, JPEG or WebP), luma 0.299 R + 0.587 G + 0.114 B;
   * a file whose header states a size past `limits` is refused before it is decoded.
   */
  virtual std::expected<GreyImage, std::string> decode_grey(std::span<const uint8_t> file,
                                                            const ImageLimits& limits) = 0;
};

}  // namespace snapveil::platform
