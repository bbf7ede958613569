#include "platform/tesseract/tesseract_text_recognizer.h"

#include <leptonica/allheaders.h>
#include <malloc.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <zlib.h>

#include <algorithm>

#include "config/asset_table.h"

// The OpenMP runtime routine that caps nested parallelism (libgomp, linked through OpenMP);
// declared here because GCC's header does not parse under the clang-based lint.
extern "C" void omp_set_max_active_levels(int max_levels);

namespace snapveil::platform::tesseract_ocr {
namespace {

constexpr const char* kEngineFailed = "The OCR engine could not start.";
constexpr const char* kReadFailed = "The OCR engine could not read the image.";
constexpr const char* kCancelled = "OCR cancelled.";
constexpr size_t kMaxLanguageDataBytes = size_t{256} << 20;
/** The resolution the layout assumes for every image read. */
constexpr const char* kScreenReadingDpi = "300";

/** The inflated gzip stream; nothing when it is corrupt or larger than the limit. */
std::optional<std::vector<uint8_t>> gunzip(const std::vector<uint8_t>& compressed) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::vector<uint8_t> out;
  int status = Z_OK;
  while (status == Z_OK) {
    if (out.size() >= kMaxLanguageDataBytes) break;
    size_t used = out.size();
    out.resize(used + (size_t{1} << 20));
    stream.next_out = out.data() + used;
    stream.avail_out = static_cast<uInt>(out.size() - used);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<PIX, PixDeleter>;

/** Whether the image is mostly dark: light text on a dark background (dark themes, terminals). */
bool mostly_dark(const GreyImage& image) {
  uint64_t sum = 0;
  for (uint8_t value : image.pixels) sum += value;
  return !image.pixels.empty() && sum < uint64_t{128} * image.pixels.size();
}

/**
 * An 8-bit leptonica image of the grey pixels, enlarged `scale` times. A mostly dark image
 * is inverted: the engine is trained on dark text on light paper, and on light text it
 * reads each unsure line a second time inverted.
 */
OwnedPix to_pix(const GreyImage& image, uint32_t scale) {
  OwnedPix pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 8));
  if (!pix) return nullptr;
  const uint8_t flip = mostly_dark(image) ? 0xff : 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    l_uint32* line = pixGetData(pix.get()) + static_cast<size_t>(y) * pixGetWpl(pix.get());
    const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
    for (uint32_t x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x] ^ flip);
  }
  if (scale <= 1) return pix;
  return OwnedPix(pixScaleGrayLI(pix.get(), static_cast<l_float32>(scale), static_cast<l_float32>(scale)));
}

std::string owned_text(char* text) {
  std::string result = text ? text : "";
  delete[] text;
  return result;
}

TextBox box_of(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  int left = 0, top = 0, right = 0, bottom = 0;
  it.BoundingBox(level, &left, &top, &right, &bottom);
  return {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left),
          static_cast<double>(bottom - top)};
}

/** Lines in reading order, each with its words, as the engine laid them out. */
RecognizedText collect(tesseract::TessBaseAPI& api) {
  RecognizedText result;
  result.text = owned_text(api.GetUTF8Text());
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return result;
  constexpr auto kLine = tesseract::RIL_TEXTLINE;
  constexpr auto kWord = tesseract::RIL_WORD;
  do {
    if (it->Empty(kLine)) continue;
    RecognizedLine line{owned_text(it->GetUTF8Text(kLine)), it->Confidence(kLine), box_of(*it, kLine), {}};
    do {
      if (it->Empty(kWord)) continue;
      line.words.push_back({owned_text(it->GetUTF8Text(kWord)), it->Confidence(kWord), box_of(*it, kWord)});
    } while (!it->IsAtFinalElement(kLine, kWord) && it->Next(kWord));
    result.lines.push_back(std::move(line));
  } while (it->Next(kLine));
  return result;
}

/**
 * How screen text is read. Screens put text in columns, side bars and framed input fields:
 * the automatic page layout finds the columns and takes the frames' lines away, where one
 * block of text ran a side bar's words into the page's lines and lost framed values. The
 * layout measures lines and gaps in inches; a screenshot carries no resolution, and the
 * engine's own estimate from the text height took framed fields for pictures.
 */
void set_reading_choices(tesseract::TessBaseAPI& engine) {
  engine.SetPageSegMode(tesseract::PSM_AUTO);
  engine.SetVariable("user_defined_dpi", kScreenReadingDpi);
}

/** What the engine's monitor calls back into: the caller's cancel check and progress report. */
struct MonitorHooks {
  const CancelCheck& cancelled;
  const ProgressReport& progress;
  int reported = -1;
};

bool cancel_requested(void* hooks, int) { return static_cast<MonitorHooks*>(hooks)->cancelled(); }

/** Called as each word is read, with the monitor's percent updated. */
bool progress_made(tesseract::ETEXT_DESC* monitor, int, int, int, int) {
  auto* hooks = static_cast<MonitorHooks*>(monitor->cancel_this);
  const int percent = std::clamp<int>(monitor->progress, 0, 100);
  if (percent > hooks->reported && hooks->progress) {
    hooks->reported = percent;
    hooks->progress(percent);
  }
  return true;
}

/** An 8-bit grey copy of a decoded image by the page's luma weights; colour maps and other depths by leptonica. */
OwnedPix grey_pix(PIX* pix) {
  if (pixGetDepth(pix) == 32) return OwnedPix(pixConvertRGBToGray(pix, 0.299f, 0.587f, 0.114f));
  return OwnedPix(pixConvertTo8(pix, 0));
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(LanguageDataSupplier language_data)
    : language_data_(std::move(language_data)) {
  // The image library's complaints about a file it cannot decode ("Error in
  // pixReadHeaderMem: ...") stay off the standard error, which stays the program's own: the
  // decode answers with its own error. The setting is process-wide.
  setMsgSeverity(L_SEVERITY_NONE);
}

TesseractTextRecognizer::~TesseractTextRecognizer() {
  if (engine_) engine_->End();
}

std::expected<tesseract::TessBaseAPI*, std::string> TesseractTextRecognizer::engine() {
  if (engine_) return engine_.get();
  auto compressed = language_data_();
  if (!compressed) return std::unexpected(kEngineFailed);
  auto data = gunzip(*compressed);
  compressed.reset();
  if (!data) return std::unexpected(kEngineFailed);
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // The engine's diagnostics ("Empty page!!" for every image without text, notes on its
  // data) go to the file this process-wide setting names instead of the standard error,
  // which stays the program's own.
  api->SetVariable("debug_file", "/dev/null");
  if (api->Init(reinterpret_cast<const char*>(data->data()), static_cast<int>(data->size()), "eng",
                tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr, nullptr, false, nullptr) != 0) {
    return std::unexpected(kEngineFailed);
  }
  // The engine keeps no pointer into the data once it is loaded.
  engine_ = std::move(api);
  return engine_.get();
}

std::expected<void, std::string> TesseractTextRecognizer::prepare() {
  std::lock_guard lock(mutex_);
  auto api = engine();
  if (!api) return std::unexpected(api.error());
  return {};
}

void TesseractTextRecognizer::release() {
  std::lock_guard lock(mutex_);
  if (!engine_) return;
  engine_->End();
  engine_.reset();
  // The engine's tables go back to the heaps of the threads that made them, where the
  // allocator would keep them for the next reads: its free pages go back to the system.
  malloc_trim(0);
}

std::expected<RecognizedText, std::string> TesseractTextRecognizer::recognize(const GreyImage& image,
                                                                              const ScaleChoice& choose,
                                                                              const CancelCheck& cancelled,
                                                                              const ProgressReport& progress) {
  std::lock_guard lock(mutex_);
  // The engine's parallel sections are a few vector operations per step: in a busy desktop
  // process their threads spent a hundred times longer waiting for each other than
  // working, so this thread reads alone.
  omp_set_max_active_levels(0);
  auto api = engine();
  if (!api) return std::unexpected(api.error());
  tesseract::TessBaseAPI& engine = **api;
  struct ClearAtEnd {
    tesseract::TessBaseAPI& engine;
    ~ClearAtEnd() { engine.Clear(); }
  } clear_at_end{engine};
  if (cancelled()) return std::unexpected(kCancelled);
  set_reading_choices(engine);

  OwnedPix source = to_pix(image, 1);
  if (!source) return std::unexpected(kReadFailed);
  engine.SetImage(source.get());
  std::vector<double> heights;
  if (std::unique_ptr<tesseract::PageIterator> layout(engine.AnalyseLayout()); layout) {
    do {
      int left = 0, top = 0, right = 0, bottom = 0;
      if (layout->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) heights.push_back(bottom - top);
    } while (layout->Next(tesseract::RIL_TEXTLINE));
  }
  const uint32_t scale = choose(heights);
  if (cancelled()) return std::unexpected(kCancelled);
  // At the image's own size the read goes on from the layout just found.
  OwnedPix enlarged;
  if (scale > 1) {
    enlarged = to_pix(image, scale);
    if (!enlarged) return std::unexpected(kReadFailed);
    engine.SetImage(enlarged.get());
  }
  MonitorHooks hooks{cancelled, progress};
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = cancel_requested;
  monitor.progress_callback2 = progress_made;
  monitor.cancel_this = &hooks;
  int status = engine.Recognize(&monitor);
  if (cancelled()) return std::unexpected(kCancelled);
  if (status != 0) return std::unexpected(kReadFailed);
  RecognizedText result = collect(engine);
  result.scale = scale;
  return result;
}

std::expected<GreyImage, std::string> TesseractTextRecognizer::decode_grey(std::span<const uint8_t> file,
                                                                           const ImageLimits& limits) {
  l_int32 format = 0, width = 0, height = 0;
  if (file.empty() ||
      pixReadHeaderMem(file.data(), file.size(), &format, &width, &height, nullptr, nullptr, nullptr) != 0) {
    return std::unexpected(kImageUndecodable);
  }
  if (format != IFF_PNG && format != IFF_JFIF_JPEG && format != IFF_WEBP) return std::unexpected(kImageUndecodable);
  if (width <= 0 || height <= 0) return std::unexpected(kImageUndecodable);
  const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  if (w > limits.max_side || h > limits.max_side || w * h > limits.max_pixels) return std::unexpected(kImageTooLarge);
  OwnedPix grey;
  {
    OwnedPix decoded(pixReadMem(file.data(), file.size()));
    if (!decoded || pixGetWidth(decoded.get()) != width || pixGetHeight(decoded.get()) != height) {
      return std::unexpected(kImageUndecodable);
    }
    grey = grey_pix(decoded.get());
  }
  if (!grey || pixGetDepth(grey.get()) != 8) return std::unexpected(kImageUndecodable);
  GreyImage image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  image.pixels.resize(w * h);
  for (uint32_t y = 0; y < image.height; ++y) {
    const l_uint32* line = pixGetData(grey.get()) + static_cast<size_t>(y) * pixGetWpl(grey.get());
    uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
    for (uint32_t x = 0; x < image.width; ++x) row[x] = static_cast<uint8_t>(GET_DATA_BYTE(line, x));
  }
  return image;
}

std::optional<std::vector<uint8_t>> packaged_language_data() {
  return config::AssetTable::embedded().get_asset("/tesseract/lang/eng.traineddata.gz");
}

}  // namespace snapveil::platform::tesseract_ocr
