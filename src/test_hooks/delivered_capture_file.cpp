/*
 * Wraps an event emitter so that, when the captured-region event goes to the main window, the
 * pending capture's bytes are first written to a file and the event is then passed on. Every other
 * event passes straight through. `with_delivered_capture_file` chooses whether to wrap at all.
 */
#include "test_hooks/delivered_capture_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "capture_overlay/capture_handover.h"

namespace snapveil::test_hooks {
namespace {

// The bytes go to "<target>.partial" and are then renamed over the target, so a reader sees either
// the old file or the whole new one. A failed write returns before the rename.
void write_through_rename(const std::string& target, const std::vector<uint8_t>& png) {
  const std::string partial = target + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) return;
  }
  std::rename(partial.c_str(), target.c_str());
}

}  // namespace

std::expected<void, std::string> DeliveredCaptureFile::emit_to(std::string_view label, std::string_view event,
                                                               std::string_view payload_json) {
  if (label == "main" && event == capture_overlay::kCapturedRegionEvent) {
    auto pending = capture_->pending_capture.lock();
    // A poisoned lock or no pending capture skips the file, but the event is still forwarded.
    if (!pending.poisoned() && *pending) write_through_rename(path_, **pending);
  }
  return inner_->emit_to(label, event, payload_json);
}

std::shared_ptr<platform::EventEmitter> with_delivered_capture_file(
    std::shared_ptr<platform::EventEmitter> emitter, std::shared_ptr<capture_overlay::CaptureState> capture) {
  const char* path = std::getenv("SNAPVEIL_TEST_CAPTURE_FILE");
  // An unset or empty variable returns the emitter unwrapped.
  if (!path || !*path) return emitter;
  return std::make_shared<DeliveredCaptureFile>(std::move(emitter), std::move(capture), path);
}

}  // namespace snapveil::test_hooks
