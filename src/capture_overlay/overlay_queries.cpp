/*
 * Answers an overlay page's questions about one display of the stored capture session.
 * read_display locks the session and refuses when the lock is poisoned, when call_belongs_to
 * rejects the capture number, or when the index is past the display list. Otherwise it hands the
 * display to a copy callback, and the callback's return type becomes the success type. Each public
 * query supplies a callback that copies out what it needs, either the pixel reply or the geometry
 * record.
 */
#include "capture_overlay/overlay_queries.h"

#include <algorithm>

namespace snapveil::capture_overlay {

namespace {

template <typename Copy>
auto read_display(const CaptureHandle& app, uint64_t monitor_index, CaptureNumber capture, Copy copy)
    -> std::expected<decltype(copy(std::declval<const CapturedDisplay&>())), std::string> {
  auto session = capture_state(app).capture_session.lock();
  if (session.poisoned()) return std::unexpected(std::string(kSessionUnavailable));
  if (!call_belongs_to(*session, capture)) return std::unexpected(std::string(kNoActiveSession));
  const auto& displays = (*session)->displays;
  if (monitor_index >= displays.size()) {
    return std::unexpected(std::string("Requested monitor is not in the capture session."));
  }
  // The callback runs while the guard is held, so the displays cannot be replaced during the copy.
  return copy(displays[monitor_index]);
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> get_overlay_image(const CaptureHandle& app, uint64_t monitor_index,
                                                                   CaptureNumber capture) {
  return read_display(app, monitor_index, capture, [](const CapturedDisplay& display) {
    const RgbaImage& image = display.rgba_image;
    // The header is 8 bytes, followed by the width * height * 4 pixel bytes.
    std::vector<uint8_t> reply(kOverlayImageHeaderSize + image.pixels.size());
    for (size_t i = 0; i < 4; ++i) {
      // Little-endian order: a width of 1920 (0x780) gives the bytes 0x80, 0x07, 0, 0.
      reply[i] = static_cast<uint8_t>(image.width >> (8 * i));
      reply[4 + i] = static_cast<uint8_t>(image.height >> (8 * i));
    }
    std::ranges::copy(image.pixels, reply.begin() + kOverlayImageHeaderSize);
    return reply;
  });
}

std::expected<OverlayMonitorInfo, std::string> get_overlay_monitor_info(const CaptureHandle& app,
                                                                        uint64_t monitor_index, CaptureNumber capture) {
  return read_display(app, monitor_index, capture, [](const CapturedDisplay& display) { return display.monitor_info; });
}

}  // namespace snapveil::capture_overlay
