/*
 * Runs OCR requests on spawned threads; the calling thread only parses, counts and answers
 * refusals. Threads hold the shared `Work` by pointer. `mutex` guards the counts and the cancelled
 * readers, and `one_read` makes preparation, release and reads take the engine in turn.
 * `generation` and `cancels` let a running read notice cancels cheaply. `start` counts every
 * thread, so `shut_down` can wait for all of them.
 */
#include "text_recognition/text_recognition.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "text_recognition/banded_reading.h"
#include "text_recognition/grey_image_request.h"
#include "text_recognition/ocr_result_json.h"
#include "text_recognition/read_request.h"

namespace snapveil::text_recognition {

using platform::CommandReply;

ReadProgress progress_events(std::shared_ptr<platform::EventEmitter> events, std::string label) {
  return [events = std::move(events), label = std::move(label)](const std::string& reader, int percent) {
    // The page expects a fraction, so 40 percent is sent as 0.4; a failed emit is ignored.
    nlohmann::ordered_json record = {
        {"reader", reader}, {"status", kReadProgressStatus}, {"progress", percent / 100.0}};
    (void)events->emit_to(label, kReadProgressEvent, record.dump());
  };
}

std::expected<void, std::string> TextRecognitionState::start(ThreadSpawner& threads, std::function<void()> body) {
  {
    std::lock_guard lock(work_->mutex);
    // Checking `closed` and raising `running` under one lock means `shut_down` cannot finish its
    // wait while a thread is about to start.
    if (work_->closed) return std::unexpected(kOcrCancelled);
    ++work_->running;
  }
  auto end_one = [](Work& work) {
    std::lock_guard lock(work.mutex);
    if (--work.running == 0) work.idle.notify_all();
  };
  auto counted = [work = work_, body = std::move(body), end_one]() mutable {
    body();
    // What the body holds (the reply, the engine) goes before the thread counts as ended.
    body = nullptr;
    end_one(*work);
  };
  auto started = threads.spawn("ocr", std::move(counted));
  // No thread will run `counted`, so the count taken above is given back here.
  if (!started) end_one(*work_);
  return started;
}

void TextRecognitionState::prepare(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads) {
  if (!recognizer) return;
  work_->wanted = true;
  // Only the first preparation after a release starts a thread, but `wanted` is set every time, so
  // a pending release keeps the engine.
  if (prepare_asked_) return;
  prepare_asked_ = true;
  // A thread that does not start leaves the engine to the first read.
  (void)start(threads, [recognizer, work = work_] {
    std::lock_guard lock(work->one_read);
    if (!work->closed) (void)recognizer->prepare();
  });
}

void TextRecognitionState::Work::let_go_unless_wanted(platform::TextRecognizer& recognizer) const {
  if (!wanted && !closed) recognizer.release();
}

void TextRecognitionState::release(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads) {
  if (!recognizer) return;
  work_->wanted = false;
  prepare_asked_ = false;
  {
    std::lock_guard lock(work_->mutex);
    // A read asked for before lets the engine go as it ends.
    if (work_->reads > 0) return;
  }
  (void)start(threads, [recognizer, work = work_] {
    std::lock_guard lock(work->one_read);
    work->let_go_unless_wanted(*recognizer);
  });
}

bool TextRecognitionState::Work::is_cancelled(const std::string& reader) {
  std::lock_guard lock(mutex);
  return std::find(cancelled_readers.begin(), cancelled_readers.end(), reader) != cancelled_readers.end();
}

void TextRecognitionState::cancel(const std::optional<std::string>& reader) {
  if (!reader) {
    ++work_->generation;
    return;
  }
  std::lock_guard lock(work_->mutex);
  if (std::find(work_->cancelled_readers.begin(), work_->cancelled_readers.end(), *reader) ==
      work_->cancelled_readers.end()) {
    work_->cancelled_readers.push_back(*reader);
    // Beyond 64 the oldest name is dropped.
    if (work_->cancelled_readers.size() > kRememberedCancels) work_->cancelled_readers.pop_front();
  }
  // The count rises even for a reader already listed, so running reads check the list again.
  ++work_->cancels;
}

void TextRecognitionState::recognize(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads,
                                     std::vector<uint8_t> body, platform::CommandResponder reply,
                                     ReadProgress progress) {
  if (!recognizer) return reply(CommandReply::error(kOcrUnavailable));
  auto request = parse_read_request(body);
  if (!request) return reply(CommandReply::error(request.error()));
  const std::string reader = request->reader;
  // A reader cancelled before its request arrived is refused before any image work.
  if (work_->is_cancelled(reader)) return reply(CommandReply::error(kOcrCancelled));
  // A grey copy is taken apart here; an image file is decoded on the reading thread.
  auto image = std::make_shared<platform::GreyImage>();
  auto file = std::make_shared<std::vector<uint8_t>>();
  if (is_grey_copy(request->image)) {
    auto grey = parse_grey_image(request->image);
    if (!grey) return reply(CommandReply::error(grey.error()));
    *image = std::move(*grey);
  } else {
    file->assign(request->image.begin(), request->image.end());
  }
  // The image now lives in `image` or `file`, so the request's bytes are freed before the read
  // waits its turn.
  body = {};
  {
    std::lock_guard lock(work_->mutex);
    // With 4 reads waiting or running, a fifth is refused at once instead of queued.
    if (work_->reads >= kMaxReads) return reply(CommandReply::error(kOcrBusy));
    ++work_->reads;
  }
  auto end_read = [](Work& work) {
    std::lock_guard lock(work.mutex);
    --work.reads;
  };
  // A cancel without a reader raises `generation`, so any read whose captured value differs was
  // asked for before that cancel.
  const uint64_t asked_in = work_->generation.load();
  auto read = [recognizer, work = work_, asked_in, reader, image, file, reply, progress, end_read] {
    // A cancel of the reader is looked for again only when some cancel came since the last look.
    uint64_t cancels_seen = ~uint64_t{0};
    bool reader_cancelled = false;
    auto cancelled = [&] {
      if (work->generation.load() != asked_in) return true;
      if (const uint64_t cancels = work->cancels.load(); cancels != cancels_seen) {
        cancels_seen = cancels;
        reader_cancelled = work->is_cancelled(reader);
      }
      return reader_cancelled;
    };
    auto answer = [&](CommandReply answer) {
      end_read(*work);
      reply(std::move(answer));
    };
    // A cancel that arrives while this read waits is seen by the check just below, before any
    // decoding.
    std::lock_guard lock(work->one_read);
    // After the answer: a read of an image closed meanwhile leaves no engine behind.
    struct LetGoAtEnd {
      Work& work;
      platform::TextRecognizer& recognizer;
      // The guard is declared after the lock, so this runs after the answer but while `one_read`
      // is still held.
      ~LetGoAtEnd() { work.let_go_unless_wanted(recognizer); }
    } let_go_at_end{*work, *recognizer};
    if (cancelled()) return answer(CommandReply::error(kOcrCancelled));
    if (!file->empty()) {
      // The file is freed once decoded, and `image` once read, so that memory is gone before the
      // thread answers.
      auto decoded = recognizer->decode_grey(*file, kImageLimits);
      *file = {};
      if (!decoded) return answer(CommandReply::error(decoded.error()));
      *image = std::move(*decoded);
    }
    auto report = [&progress, &reader](int percent) {
      if (progress) progress(reader, percent);
    };
    auto text = read_in_bands(*recognizer, *image, cancelled, report);
    *image = {};
    // A cancel that came during the read wins over its result, even a successful one.
    if (cancelled()) return answer(CommandReply::error(kOcrCancelled));
    if (!text) return answer(CommandReply::error(text.error()));
    answer(CommandReply::json_text(ocr_result_text(*text)));
  };
  if (auto started = start(threads, std::move(read)); !started) {
    end_read(*work_);
    reply(CommandReply::error(started.error()));
  }
}

void TextRecognitionState::shut_down() {
  std::unique_lock lock(work_->mutex);
  work_->closed = true;
  ++work_->generation;
  // `closed` stops new threads, and the new generation makes every waiting or running read answer
  // cancelled at its next check; this then waits for `running` to reach zero.
  work_->idle.wait(lock, [this] { return work_->running == 0; });
}

}  // namespace snapveil::text_recognition
