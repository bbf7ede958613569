/*
 * Runs the rubber-band selection of an open capture session. begin_overlay_drag stores an anchor
 * in the session, and update_overlay_drag turns anchor and pointer into a rectangle.
 * finish_overlay_drag consumes the anchor, then composes, encodes and hands the region over. Each
 * broadcasts its rectangle under kOverlaySelectionEvent, or null when a drag is discarded. Every
 * call first checks under the session lock that it belongs to the open capture.
 */
#include "capture_overlay/drag_selection.h"

#include <cmath>
#include <limits>

#include "capture_overlay/capture_handover.h"
#include "capture_overlay/compose_region.h"
#include "capture_overlay/display_capture.h"
#include "capture_overlay/overlay_json.h"
#include "capture_overlay/overlay_queries.h"

namespace snapveil::capture_overlay {

namespace {

int32_t round_coordinate(double value) {
  // Not-a-number gives 0 and values at or beyond the int32_t limits are clamped; std::round rounds
  // half away from zero, so -2.5 gives -3.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (rounded >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

uint32_t distance(int32_t a, int32_t b) {
  const int64_t d = std::abs(int64_t{a} - int64_t{b});
  // A gap above the int32_t maximum counts as 0; for example, anchor at the int32_t minimum and
  // point at the maximum give width 0.
  return d > std::numeric_limits<int32_t>::max() ? 0 : static_cast<uint32_t>(d);
}

// The emit result is ignored; a "null" payload tells the pages there is no selection.
void broadcast(const CaptureHandle& app, const std::optional<DesktopRect>& rect) {
  (void)app.events->emit_all(kOverlaySelectionEvent, rect ? write_selection_rect_json(*rect) : "null");
}

}  // namespace

DesktopPoint round_cursor_position(double x, double y) { return {round_coordinate(x), round_coordinate(y)}; }

DesktopPoint drag_point(const CaptureHandle& app, std::string_view window_label, int32_t fallback_x,
                        int32_t fallback_y) {
  if (app.cursor) {
    if (auto position = app.cursor->cursor_position(window_label)) {
      return round_cursor_position(position->x, position->y);
    }
  }
  return {fallback_x, fallback_y};
}

DesktopRect drag_rectangle(DesktopPoint anchor, DesktopPoint point) {
  return {std::min(anchor.x, point.x), std::min(anchor.y, point.y), distance(point.x, anchor.x),
          distance(point.y, anchor.y)};
}

std::expected<DesktopRect, std::string> begin_overlay_drag(const CaptureHandle& app, std::string_view window_label,
                                                           uint64_t /*monitor_index*/, int32_t fallback_x,
                                                           int32_t fallback_y, CaptureNumber capture) {
  // A recorded primary press is preferred over the live cursor, because the pointer may already
  // have moved by the time the page reports the press.
  const auto press = app.windows->last_primary_press(window_label);
  const DesktopPoint point =
      press ? round_cursor_position(press->x, press->y) : drag_point(app, window_label, fallback_x, fallback_y);
  {
    auto session = capture_state(app).capture_session.lock();
    if (session.poisoned()) return std::unexpected(std::string(kSessionUnavailable));
    // A call from a capture that is no longer open is refused here, before it can move another
    // capture's anchor.
    if (!call_belongs_to(*session, capture)) return std::unexpected(std::string(kNoActiveSession));
    (*session)->drag_anchor = point;
  }
  // The drag starts as a zero-sized rectangle at the anchor.
  const DesktopRect rect{point.x, point.y, 0, 0};
  broadcast(app, rect);
  return rect;
}

std::expected<std::optional<DesktopRect>, std::string> update_overlay_drag(const CaptureHandle& app,
                                                                           std::string_view window_label,
                                                                           int32_t fallback_x, int32_t fallback_y,
                                                                           CaptureNumber capture) {
  // The pointer is read before the lock is taken, so the shell query does not run while the
  // session is held.
  const DesktopPoint point = drag_point(app, window_label, fallback_x, fallback_y);
  DesktopRect rect;
  {
    auto session = capture_state(app).capture_session.lock();
    if (session.poisoned()) return std::unexpected(std::string(kSessionUnavailable));
    // A stale call or one with no drag in progress returns an empty optional and broadcasts
    // nothing.
    if (!call_belongs_to(*session, capture) || !(*session)->drag_anchor) return std::optional<DesktopRect>{};
    rect = drag_rectangle(*(*session)->drag_anchor, point);
  }
  broadcast(app, rect);
  return rect;
}

std::expected<bool, std::string> finish_overlay_drag(const CaptureHandle& app, std::string_view window_label,
                                                     int32_t fallback_x, int32_t fallback_y, CaptureNumber capture) {
  const DesktopPoint point = drag_point(app, window_label, fallback_x, fallback_y);
  std::vector<uint8_t> png;
  bool discarded = false;
  {
    auto session = capture_state(app).capture_session.lock();
    if (session.poisoned()) return std::unexpected(std::string(kSessionUnavailable));
    if (!call_belongs_to(*session, capture)) return false;
    // Taking the anchor out means a second finish for the same drag returns false.
    const auto anchor = std::exchange((*session)->drag_anchor, std::nullopt);
    if (!anchor) return false;
    const DesktopRect region = drag_rectangle(*anchor, point);
    // Example: anchor (10,10) and point (12,300) give width 2, under kMinDragSide, so the drag is
    // discarded and a null selection is broadcast.
    if (region.width < kMinDragSide || region.height < kMinDragSide) {
      discarded = true;
    } else {
      // The anchor is already cleared, so a region that is too large also ends the drag.
      if (region.width > kMaxCaptureSide || region.height > kMaxCaptureSide) {
        return std::unexpected(std::string(kRegionTooLarge));
      }
      // Composing and encoding run under the lock, which keeps the session's displays in place
      // while they are read.
      auto image = compose_region(region, (*session)->displays);
      if (!image) return std::unexpected(image.error());
      auto encoded = encode_capture(app, *image);
      if (!encoded) return std::unexpected(encoded.error());
      png = std::move(*encoded);
    }
  }
  if (discarded) {
    broadcast(app, std::nullopt);
    return false;
  }
  // The handover happens after the lock is released.
  auto delivered = deliver_captured_region(app, std::move(png));
  if (!delivered) return std::unexpected(delivered.error());
  return true;
}

}  // namespace snapveil::capture_overlay
