#pragma once
// The page's native text recognition: each request reads one grey image off the main
// thread and answers with the page's OCR result record. Reads run one at a time, in the
// order they came. A cancel ends every read that was asked for before it: one in progress
// stops at the engine's next check, one still waiting never starts; both answer
// "OCR cancelled.", which the cancelled page no longer waits for. The engine can be made
// ready ahead of the first read (an image was opened). At shutdown every read is cancelled
// and waited for, so no thread of ours answers or touches the engine once it has ended.

#include <atomic>
#include <condition_variable>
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
  /** Gets the engine ready on a thread of its own, once; a failure is left to the first read to report. */
  void prepare(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads);
  /** Reads the PGM image `file` on a thread of its own and answers `reply` there. */
  void recognize(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads,
                 std::vector<uint8_t> file, platform::CommandResponder reply);
  /** Ends every read asked for so far. */
  void cancel() { ++work_->generation; }
  /**
   * Cancels every read and waits until each thread has answered and let go of the engine;
   * later requests answer "OCR cancelled." at once.
   */
  void shut_down();

 private:
  /** What the threads share with the state: they may outlive it. */
  struct Work {
    std::mutex one_read;
    std::atomic<uint64_t> generation{0};
    std::mutex mutex;
    std::condition_variable idle;
    size_t running = 0;
    /** Set under `mutex`, so that no thread starts once `shut_down` has seen none running. */
    std::atomic<bool> closed{false};
  };

  /**
   * Runs `body` on a thread counted until it ends; "OCR cancelled." once shut down, the
   * system's message when no thread starts.
   */
  std::expected<void, std::string> start(ThreadSpawner& threads, std::function<void()> body);

  std::shared_ptr<Work> work_ = std::make_shared<Work>();
  bool prepare_asked_ = false;
};

}  // namespace snapveil::text_recognition
