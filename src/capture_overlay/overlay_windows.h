#pragma once
// The overlay windows of a capture, found by their label prefix, and their removal.

#include <string>
#include <string_view>
#include <vector>

#include "capture_overlay/capture_handle.h"

namespace snapveil::capture_overlay {

inline constexpr std::string_view kOverlayLabelPrefix = "capture-overlay-";

/** True when the label begins with the overlay prefix exactly, case included. */
bool is_capture_overlay_label(std::string_view label);

/** Copies of the overlay labels among the given window labels, in their order. */
std::vector<std::string> list_capture_overlay_labels(const std::vector<std::string>& window_labels);

/** Queues a destroy for every overlay window (no close-requested event); never waits, never fails. */
void close_capture_overlays(const CaptureHandle& app);

}  // namespace snapveil::capture_overlay
