#include "text_recognition/text_recognition.h"

#include "text_recognition/grey_image_request.h"
#include "text_recognition/ocr_result_json.h"
#include "text_recognition/reading_scale.h"

namespace snapveil::text_recognition {

using platform::CommandReply;

std::expected<void, std::string> TextRecognitionState::start(ThreadSpawner& threads, std::function<void()> body) {
  {
    std::lock_guard lock(work_->mutex);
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
  if (!started) end_one(*work_);
  return started;
}

void TextRecognitionState::prepare(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads) {
  if (!recognizer || prepare_asked_) return;
  prepare_asked_ = true;
  // A thread that does not start leaves the engine to the first read.
  (void)start(threads, [recognizer, work = work_] {
    std::lock_guard lock(work->one_read);
    if (!work->closed) (void)recognizer->prepare();
  });
}

void TextRecognitionState::recognize(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads,
                                     std::vector<uint8_t> file, platform::CommandResponder reply) {
  if (!recognizer) return reply(CommandReply::error(kOcrUnavailable));
  auto image = parse_grey_image(file);
  file = {};
  if (!image) return reply(CommandReply::error(image.error()));
  const uint64_t asked_in = work_->generation.load();
  auto read = [recognizer, work = work_, asked_in, image = std::make_shared<platform::GreyImage>(std::move(*image)),
               reply] {
    auto cancelled = [&work, asked_in] { return work->generation.load() != asked_in; };
    std::lock_guard lock(work->one_read);
    if (cancelled()) return reply(CommandReply::error(kOcrCancelled));
    auto text = read_text(*recognizer, *image, cancelled);
    if (cancelled()) return reply(CommandReply::error(kOcrCancelled));
    if (!text) return reply(CommandReply::error(text.error()));
    reply(CommandReply::json_text(ocr_result_text(*text)));
  };
  if (auto started = start(threads, std::move(read)); !started) reply(CommandReply::error(started.error()));
}

void TextRecognitionState::shut_down() {
  std::unique_lock lock(work_->mutex);
  work_->closed = true;
  ++work_->generation;
  work_->idle.wait(lock, [this] { return work_->running == 0; });
}

}  // namespace snapveil::text_recognition
