#pragma once
// The page's native text recognition: each request reads one image (a grey copy, or the
// screenshot file decoded here) off the main thread and answers with the page's OCR result
// record; its progress goes to the page as it is read. Reads run one at a time, in the
// order they came, and only a few may wait: more are refused. Each request names the page's
// reader it belongs to. A cancel of a reader ends every read of that reader, whether it
// reached the program before the cancel or after it: one in progress stops at the engine's
// next check, one still waiting or arriving later never starts; each answers
// "OCR cancelled.", which the cancelled page no longer waits for. A cancel without a reader
// ends every read asked for before it. The engine can be made ready ahead of the first read
// (an image was opened) and let go once no image is open: after the reads asked for before,
// and after each later read until it is made ready again. At shutdown every read is
// cancelled and waited for, so no thread of ours answers or touches the engine once it has
// ended.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/scheduling.h"
#include "platform/event_emitter.h"
#include "platform/page_channel.h"
#include "platform/text_recognizer.h"

namespace snapveil::text_recognition {

inline constexpr const char* kOcrCancelled = "OCR cancelled.";
inline constexpr const char* kOcrUnavailable = "Text recognition is not available.";
inline constexpr const char* kOcrBusy = "Text recognition is busy. Please try again.";
/** Reads waiting or running at most; a page has one out at a time, and a cancelled one ends soon. */
inline constexpr size_t kMaxReads = 4;
/** Cancelled readers remembered for their requests still on the way. */
inline constexpr size_t kRememberedCancels = 64;

/** Told the percent of a reader's read each time it grows; called on the reading thread. */
using ReadProgress = std::function<void(const std::string& reader, int percent)>;

/** The page's event with a reader's progress, as the page engine's own records: a status text and a fraction. */
inline constexpr const char* kReadProgressEvent = "snapveil:text-recognition-progress";
inline constexpr const char* kReadProgressStatus = "recognizing text";

/** Sends each reader's progress to the window `label` as `kReadProgressEvent`. */
ReadProgress progress_events(std::shared_ptr<platform::EventEmitter> events, std::string label);

class TextRecognitionState {
 public:
  /** Gets the engine ready on a thread of its own, once; a failure is left to the first read to report. */
  void prepare(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads);
  /** Lets the engine go on a thread of its own once the reads before have ended; no image is open. */
  void release(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads);
  /** Reads the image of the request `body` on a thread of its own and answers `reply` there. */
  void recognize(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads,
                 std::vector<uint8_t> body, platform::CommandResponder reply, ReadProgress progress);
  /** Ends every read of `reader`, earlier and later; without one, every read asked for so far. */
  void cancel(const std::optional<std::string>& reader);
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
    /** Reads waiting or running, under `mutex`. */
    size_t reads = 0;
    /** The latest cancelled readers, oldest first, under `mutex`; `cancels` counts every cancel. */
    std::deque<std::string> cancelled_readers;
    std::atomic<uint64_t> cancels{0};

    bool is_cancelled(const std::string& reader);
    /** False from a release to the next preparation: the engine goes after each read. */
    std::atomic<bool> wanted{true};
    /** Under `one_read`: lets the engine go unless it is wanted again. */
    void let_go_unless_wanted(platform::TextRecognizer& recognizer) const;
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
