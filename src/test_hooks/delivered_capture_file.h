#pragma once
// Test-build hook: when the environment variable SNAPVEIL_TEST_CAPTURE_FILE names a file,
// every capture handed to the main window is also written there (through a temporary file
// and a rename, so a reader never sees half an image).

#include <memory>
#include <string>

#include "capture_overlay/capture_state.h"
#include "platform/event_emitter.h"

namespace snapveil::test_hooks {

/** Writes the pending capture to a file when the main window is told a region was captured. */
class DeliveredCaptureFile final : public platform::EventEmitter {
 public:
  DeliveredCaptureFile(std::shared_ptr<platform::EventEmitter> inner,
                       std::shared_ptr<capture_overlay::CaptureState> capture, std::string path)
      : inner_(std::move(inner)), capture_(std::move(capture)), path_(std::move(path)) {}

  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           std::string_view payload_json) override;
  std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload_json) override {
    return inner_->emit_all(event, payload_json);
  }

 private:
  std::shared_ptr<platform::EventEmitter> inner_;
  std::shared_ptr<capture_overlay::CaptureState> capture_;
  std::string path_;
};

/** `emitter` itself, or wrapped in a DeliveredCaptureFile when SNAPVEIL_TEST_CAPTURE_FILE is set. */
std::shared_ptr<platform::EventEmitter> with_delivered_capture_file(
    std::shared_ptr<platform::EventEmitter> emitter, std::shared_ptr<capture_overlay::CaptureState> capture);

}  // namespace snapveil::test_hooks
