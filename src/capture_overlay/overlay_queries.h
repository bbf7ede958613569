#pragma once
// What an overlay page asks about its own display: where it lies and what it showed.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "capture_overlay/capture_handle.h"
#include "capture_overlay/capture_number.h"

namespace snapveil::capture_overlay {

inline constexpr std::string_view kSessionUnavailable = "Capture session is unavailable.";
inline constexpr std::string_view kNoActiveSession = "No active capture session.";
inline constexpr size_t kOverlayImageHeaderSize = 8;

// A query or action naming a capture that is no longer open is answered as if none were:
// with kNoActiveSession.

/**
 * A copy of the display's frozen pixels in the form the overlay page draws at once: its
 * width and height as unsigned 32-bit little-endian numbers, then the RGBA rows.
 */
std::expected<std::vector<uint8_t>, std::string> get_overlay_image(const CaptureHandle& app, uint64_t monitor_index,
                                                                   CaptureNumber capture = std::nullopt);

/** A copy of the display's geometry record. */
std::expected<OverlayMonitorInfo, std::string> get_overlay_monitor_info(const CaptureHandle& app,
                                                                        uint64_t monitor_index,
                                                                        CaptureNumber capture = std::nullopt);

}  // namespace snapveil::capture_overlay
