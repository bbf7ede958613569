/*
 * Takes a fresh whole-desktop capture with the calling window hidden, then shows and focuses that
 * window whatever the capture's outcome, even if it was not visible before.
 */
#include "capture_overlay/desktop_capture_command.h"

#include <chrono>

#include "capture_overlay/fullscreen_capture.h"

namespace snapveil::capture_overlay {

std::expected<std::vector<uint8_t>, std::string> capture_desktop(const CaptureHandle& app,
                                                                 std::string_view window_label) {
  // When visibility cannot be read, the window is left as it is; only a failed hide aborts before
  // capturing.
  auto visible = app.windows->is_visible(window_label);
  if (visible && *visible) {
    if (auto hidden = app.windows->hide(window_label); !hidden) {
      return std::unexpected("Could not hide Snapveil before capture: " + hidden.error());
    }
  }
  app.sleeper->sleep_for(std::chrono::milliseconds(180));
  auto png = capture_virtual_desktop(app);
  (void)app.windows->show(window_label);
  (void)app.windows->focus(window_label);
  return png;
}

}  // namespace snapveil::capture_overlay
