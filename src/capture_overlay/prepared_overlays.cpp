/*
 * Keeps one hidden overlay window per connected display ready between captures, and shows a window
 * once its page reports that it has drawn. prepare_capture_overlays lists the displays and first
 * discards kept overlays whose number is no longer a display index. It then asks the host to
 * prepare each window with the capture's own options plus a standby flag. reveal_capture_overlay
 * accepts only overlay labels, and it checks any capture number against the open session.
 */
#include "capture_overlay/prepared_overlays.h"

#include <charconv>

#include "capture_overlay/overlay_windows.h"
#include "capture_overlay/region_capture_start.h"

namespace snapveil::capture_overlay {

void prepare_capture_overlays(const CaptureHandle& app) {
  if (!app.displays) return;
  auto sources = app.displays->list_displays();
  if (!sources) return;
  discard_surplus_overlays(app, sources->size());
  for (size_t i = 0; i < sources->size(); ++i) {
    const auto& source = (*sources)[i];
    // With a scale of 1.0, requested_side keeps the physical size but raises it to a floor of 100:
    // a width of 80 is requested as 100.
    OverlayMonitorInfo info{source, i, 1.0, source.primary, {}};
    auto options = overlay_window_options(info);
    // The page waits for its capture instead of asking for one at once.
    options.url += "&standby";
    (void)app.windows->prepare_window(options);
  }
}

void discard_surplus_overlays(const CaptureHandle& app, size_t display_count) {
  for (const auto& label : app.windows->kept_window_labels()) {
    if (!is_capture_overlay_label(label)) continue;
    const std::string_view number = std::string_view(label).substr(kOverlayLabelPrefix.size());
    size_t index = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    // The suffix must be a decimal number and nothing more: with 2 displays, "capture-overlay-2",
    // "capture-overlay-" and "capture-overlay-1x" are all discarded.
    if (error != std::errc{} || end != number.data() + number.size() || index >= display_count) {
      app.windows->discard_kept_window(label);
    }
  }
}

void reveal_capture_overlay(const CaptureHandle& app, std::string_view window_label, CaptureNumber capture) {
  if (!is_capture_overlay_label(window_label)) return;
  if (capture) {
    auto session = capture_state(app).capture_session.lock();
    // A poisoned session does not block the reveal; only a readable session that names a different
    // capture does.
    if (!session.poisoned() && !call_belongs_to(*session, capture)) return;
  }
  app.windows->page_ready(window_label);
}

}  // namespace snapveil::capture_overlay
