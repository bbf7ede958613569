#pragma once
// Text recognition with Debian's libtesseract (English, the LSTM recogniser alone) on the
// same language data the page's engine uses. The data is read from memory: the gzip file
// the supplier gives is inflated once, when the engine is prepared or on the first read.
// Image files are decoded by leptonica, their size checked from the header first.
// Enlarged reads are scaled by leptonica's linear interpolation for grey images. Pages are
// read with the engine's automatic layout (columns, frames taken away) at a fixed
// resolution, mostly dark images inverted. One read at a time, on one thread; the
// engine is made once and kept (the LSTM recogniser learns nothing from the images it reads)
// until it is let go.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/text_recognizer.h"

namespace tesseract {
class TessBaseAPI;
}

namespace snapveil::platform::tesseract_ocr {

/** Gives the gzip-compressed English language data, or nothing when it is unavailable. */
using LanguageDataSupplier = std::function<std::optional<std::vector<uint8_t>>()>;

class TesseractTextRecognizer final : public TextRecognizer {
 public:
  explicit TesseractTextRecognizer(LanguageDataSupplier language_data);
  ~TesseractTextRecognizer() override;

  std::expected<void, std::string> prepare() override;
  void release() override;
  std::expected<RecognizedText, std::string> recognize(const GreyImage& image, const ScaleChoice& choose,
                                                       const CancelCheck& cancelled,
                                                       const ProgressReport& progress) override;
  std::expected<GreyImage, std::string> decode_grey(std::span<const uint8_t> file, const ImageLimits& limits) override;

 private:
  std::expected<tesseract::TessBaseAPI*, std::string> engine();

  LanguageDataSupplier language_data_;
  std::mutex mutex_;
  std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

/** The page's packaged English language data, from the executable's asset table. */
std::optional<std::vector<uint8_t>> packaged_language_data();

}  // namespace snapveil::platform::tesseract_ocr
