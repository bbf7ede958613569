#include "text_recognition/text_recognition.h"

#include "text_recognition/grey_image_request.h"
#include "text_recognition/ocr_result_json.h"
#include "text_recognition/reading_scale.h"

namespace snapveil::text_recognition {

using platform::CommandReply;

void TextRecognitionState::recognize(std::shared_ptr<platform::TextRecognizer> recognizer, ThreadSpawner& threads,
                                     std::vector<uint8_t> file, platform::CommandResponder reply) {
  if (!recognizer) return reply(CommandReply::error(kOcrUnavailable));
  auto image = parse_grey_image(file);
  file.clear();
  if (!image) return reply(CommandReply::error(image.error()));
  const uint64_t asked_in = generation_->load();
  auto read = [recognizer, one_read = one_read_, generation = generation_, asked_in,
               image = std::make_shared<platform::GreyImage>(std::move(*image)), reply] {
    auto cancelled = [&generation, asked_in] { return generation->load() != asked_in; };
    std::lock_guard lock(*one_read);
    if (cancelled()) return reply(CommandReply::error(kOcrCancelled));
    auto text = read_text(*recognizer, *image, cancelled);
    if (cancelled()) return reply(CommandReply::error(kOcrCancelled));
    if (!text) return reply(CommandReply::error(text.error()));
    reply(CommandReply::json_text(ocr_result_text(*text)));
  };
  auto started = threads.spawn("ocr", std::move(read));
  if (!started) reply(CommandReply::error(started.error()));
}

}  // namespace snapveil::text_recognition
