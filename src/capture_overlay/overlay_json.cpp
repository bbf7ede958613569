/*
 * Turns a selection rectangle and a display's geometry record into compact JSON whose members keep
 * their insertion order, because ordered_json is used. The rectangle helper is shared, so
 * virtualBounds nests the same four-member shape that a standalone selection gets.
 */
#include "capture_overlay/overlay_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace snapveil::capture_overlay {

namespace {

// Builds a JSON object rather than text, so the monitor record can nest it and both writers dump
// it once.
nlohmann::ordered_json selection_rect_object(const DesktopRect& rect) {
  nlohmann::ordered_json object;
  object["x"] = rect.x;
  object["y"] = rect.y;
  object["width"] = rect.width;
  object["height"] = rect.height;
  return object;
}

}  // namespace

std::string write_selection_rect_json(const DesktopRect& rect) { return selection_rect_object(rect).dump(); }

std::string write_overlay_monitor_info_json(const OverlayMonitorInfo& info) {
  nlohmann::ordered_json object;
  object["index"] = info.index;
  object["x"] = info.x;
  object["y"] = info.y;
  object["width"] = info.width;
  object["height"] = info.height;
  // NaN and infinity have no JSON number form, so such a scale is written as null.
  object["scaleFactor"] = std::isfinite(info.scale_factor) ? nlohmann::ordered_json(info.scale_factor) : nullptr;
  object["isPrimary"] = info.is_primary;
  object["virtualBounds"] = selection_rect_object(info.virtual_bounds);
  return object.dump();
}

}  // namespace snapveil::capture_overlay
