#include "capture_overlay/overlay_windows.h"

#include "capture_overlay/prepared_overlays.h"

namespace snapveil::capture_overlay {

bool is_capture_overlay_label(std::string_view label) { return label.starts_with(kOverlayLabelPrefix); }

std::vector<std::string> list_capture_overlay_labels(const std::vector<std::string>& window_labels) {
  std::vector<std::string> labels;
  for (const auto& label : window_labels) {
    if (is_capture_overlay_label(label)) labels.push_back(label);
  }
  return labels;
}

void close_capture_overlays(const CaptureHandle& app) {
  for (const auto& label : list_capture_overlay_labels(app.windows->window_labels())) {
    if (!app.windows->has_window(label)) continue;
    // Queued before the destroy: a kept page lets go of its picture as it is put away.
    (void)app.events->emit_to(label, kOverlayStandbyEvent, "null");
    (void)app.windows->destroy(label);
  }
}

}  // namespace snapveil::capture_overlay
