#pragma once
// The rubber-band selection across displays: the native side keeps the anchor and
// broadcasts the current rectangle to every window.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "capture_overlay/capture_handle.h"
#include "capture_overlay/capture_number.h"

namespace snapveil::capture_overlay {

inline constexpr std::string_view kOverlaySelectionEvent = "snapveil:overlay-selection";
inline constexpr uint32_t kMinDragSide = 4;

/** The pointer position rounded half away from zero and clamped to 32 bits; not a number gives 0. */
DesktopPoint round_cursor_position(double x, double y);

/** The shell's cursor position through the calling window, else the page's fallback point. */
DesktopPoint drag_point(const CaptureHandle& app, std::string_view window_label, int32_t fallback_x,
                        int32_t fallback_y);

/** From the anchor up to (not including) the point; a distance beyond 32 bits counts as 0. */
DesktopRect drag_rectangle(DesktopPoint anchor, DesktopPoint point);

/**
 * Anchors the drag where the window last got a press of the primary button (its page may
 * hear of the press late, the pointer already elsewhere), else at the drag point.
 */
std::expected<DesktopRect, std::string> begin_overlay_drag(const CaptureHandle& app, std::string_view window_label,
                                                           uint64_t monitor_index, int32_t fallback_x,
                                                           int32_t fallback_y, CaptureNumber capture = std::nullopt);

std::expected<std::optional<DesktopRect>, std::string> update_overlay_drag(const CaptureHandle& app,
                                                                           std::string_view window_label,
                                                                           int32_t fallback_x, int32_t fallback_y,
                                                                           CaptureNumber capture = std::nullopt);

/** True when the region was captured and handed over; false when there was nothing to take. */
std::expected<bool, std::string> finish_overlay_drag(const CaptureHandle& app, std::string_view window_label,
                                                     int32_t fallback_x, int32_t fallback_y,
                                                     CaptureNumber capture = std::nullopt);

}  // namespace snapveil::capture_overlay
