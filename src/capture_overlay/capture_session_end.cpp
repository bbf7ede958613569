#include "capture_overlay/capture_session_end.h"

#include "capture_overlay/overlay_windows.h"

namespace snapveil::capture_overlay {

void end_capture_session(const CaptureHandle& app, CaptureNumber capture) {
  auto& state = capture_state(app);
  if (capture) {
    // A poisoned lock holds no session that could be told apart: the call ends what is open.
    auto session = state.capture_session.lock();
    if (!session.poisoned() && !call_belongs_to(*session, capture)) return;
  }
  close_capture_overlays(app);
  std::optional<CaptureSession> ended;
  {
    auto session = state.capture_session.lock();
    if (!session.poisoned()) ended = std::exchange(*session, std::nullopt);
    state.capture_active.exchange(false);
  }
  const bool restore_main = ended && ended->main_was_visible;
  ended.reset();
  if (restore_main) show_main_window(app);
}

}  // namespace snapveil::capture_overlay
