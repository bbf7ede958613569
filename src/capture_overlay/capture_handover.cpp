/*
 * Ends a capture in one of three ways. Delivery stores the PNG, clears the session and its active
 * flag, closes the overlays, shows the main window and sends it an event. Pick-up moves the stored
 * PNG out once. Cancel defers to the shared session end.
 */
#include "capture_overlay/capture_handover.h"

#include <nlohmann/json.hpp>

#include "capture_overlay/capture_session_end.h"
#include "capture_overlay/overlay_windows.h"

namespace snapveil::capture_overlay {

namespace {
constexpr std::string_view kNotStored = "Could not store the captured image.";
}

std::expected<void, std::string> deliver_captured_region(const CaptureHandle& app, std::vector<uint8_t> png) {
  auto& state = capture_state(app);
  bool stored = false;
  {
    // Each lock is released at the end of its own block, so the two are never held at once.
    auto pending = state.pending_capture.lock();
    if (!pending.poisoned()) {
      *pending = std::move(png);
      stored = true;
    }
  }
  {
    std::optional<CaptureSession> ended;
    auto session = state.capture_session.lock();
    // `ended` is declared before the lock, so the old session is destroyed after the lock is
    // released.
    if (!session.poisoned()) ended = std::exchange(*session, std::nullopt);
  }
  // The cleanup steps run even when storing failed.
  state.capture_active.exchange(false);
  close_capture_overlays(app);
  show_main_window(app);
  if (!stored) {
    (void)app.events->emit_to("main", kCaptureErrorEvent, nlohmann::json(kNotStored).dump());
    return std::unexpected(std::string(kNotStored));
  }
  (void)app.events->emit_to("main", kCapturedRegionEvent, "null");
  return {};
}

std::vector<uint8_t> take_pending_capture(const CaptureHandle& app) {
  auto pending = capture_state(app).pending_capture.lock();
  // With nothing pending or a poisoned lock, the caller gets an empty buffer.
  if (pending.poisoned() || !*pending) return {};
  std::vector<uint8_t> bytes = std::move(**pending);
  // Reset so that a second pick-up finds nothing.
  pending->reset();
  return bytes;
}

void cancel_region_capture(const CaptureHandle& app, CaptureNumber capture) { end_capture_session(app, capture); }

}  // namespace snapveil::capture_overlay
