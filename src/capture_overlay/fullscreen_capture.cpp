/*
 * Takes a whole-display or whole-desktop image, either from the open session's frozen displays or
 * from displays captured afresh. Both whole-desktop paths go through compose_whole, which applies
 * the side rule, composes over the bounding box and encodes a PNG. confirm_fullscreen_capture
 * builds its PNG under the session lock and delivers it only after releasing the lock.
 */
#include "capture_overlay/fullscreen_capture.h"

#include "capture_overlay/capture_handover.h"
#include "capture_overlay/compose_region.h"
#include "capture_overlay/display_capture.h"
#include "capture_overlay/overlay_queries.h"

namespace snapveil::capture_overlay {

namespace {

std::expected<std::vector<uint8_t>, std::string> compose_whole(const CaptureHandle& app, const DesktopRect& bounds,
                                                               const std::vector<CapturedDisplay>& displays) {
  // The 2-to-32768 side rule refuses the box before any canvas is allocated.
  if (auto refused = check_fullscreen_region_size(bounds)) return std::unexpected(*refused);
  auto image = compose_region(bounds, displays);
  if (!image) return std::unexpected(image.error());
  return encode_capture(app, *image);
}

}  // namespace

std::expected<void, std::string> confirm_fullscreen_capture(const CaptureHandle& app,
                                                            std::optional<uint64_t> monitor_index,
                                                            CaptureNumber capture) {
  std::vector<uint8_t> png;
  {
    auto session = capture_state(app).capture_session.lock();
    if (session.poisoned()) return std::unexpected(std::string(kSessionUnavailable));
    if (!call_belongs_to(*session, capture)) return std::unexpected(std::string(kNoActiveSession));
    const auto& displays = (*session)->displays;
    if (monitor_index) {
      // The index is a position in capture order, so anything at or past the number of displays is
      // refused.
      if (*monitor_index >= displays.size()) {
        return std::unexpected(std::string("Monitor not found in capture session."));
      }
      // The display's picture as captured, at its own size: neither composed nor scaled.
      auto encoded = encode_capture(app, displays[*monitor_index].rgba_image);
      if (!encoded) return std::unexpected(encoded.error());
      png = std::move(*encoded);
    } else {
      auto composed = compose_whole(app, (*session)->virtual_bounds, displays);
      if (!composed) return std::unexpected(composed.error());
      png = std::move(*composed);
    }
  }
  // Delivery runs after the lock is released, so the session lock is not held during the handover.
  return deliver_captured_region(app, std::move(png));
}

std::expected<std::vector<uint8_t>, std::string> capture_virtual_desktop(const CaptureHandle& app) {
  auto displays = capture_displays(app);
  if (!displays) return std::unexpected(displays.error());
  // Every display carries the bounding box of all of them; the list is never empty here.
  return compose_whole(app, displays->front().monitor_info.virtual_bounds, *displays);
}

}  // namespace snapveil::capture_overlay
