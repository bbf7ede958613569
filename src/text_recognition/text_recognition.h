#pragma once
// The page's native text recognition: each request reads one grey image off the main
// thread and answers with the page's OCR result record. Reads run one at a time, in the
// order they came. A cancel ends every read that was asked for before it: one in progress
// stops at the engine's next check, one still waiting never starts; both answer
// "OCR cancelled.", which the cancelled page no longer waits for.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/scheduling.h"
#include "platform/page_channel.h"
#include "platform/text_recognizer.h"

namespace snapveil::text_recognition {

inline constexpr const char* kOcrCancelled = "OCR cancelled.";
inline constexpr const char* kOcrUnavailable = "Text recognition is not available.";

class TextRecognitionState {
 public:
  /** Reads the PGM image `file` on a thread of its own and answers `reply` there. */
  void recognize(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads,
                 std::vector<uint8_t> file, platform::CommandResponder reply);
  /** Ends every read asked for so far. */
  void cancel() { ++*generation_; }

 private:
  std::shared_ptr<std::mutex> one_read_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
};

}  // namespace snapveil::text_recognition
