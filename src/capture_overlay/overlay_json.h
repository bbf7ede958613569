#pragma once
// The wire form of the records exchanged with the overlay pages: compact JSON, members
// in a fixed order.

#include <string>

#include "capture_overlay/capture_state.h"

namespace snapveil::capture_overlay {

/** {"x":..,"y":..,"width":..,"height":..} */
std::string write_selection_rect_json(const DesktopRect& rect);

/** index, x, y, width, height, scaleFactor (1.0 keeps its ".0"; not finite is null), isPrimary, virtualBounds */
std::string write_overlay_monitor_info_json(const OverlayMonitorInfo& info);

}  // namespace snapveil::capture_overlay
