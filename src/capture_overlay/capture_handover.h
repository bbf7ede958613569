#pragma once
// The end of a capture with an image (delivery), the main page's pick-up of that image,
// and the end without one (cancel).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "capture_overlay/capture_handle.h"
#include "capture_overlay/capture_number.h"

namespace snapveil::capture_overlay {

inline constexpr std::string_view kCapturedRegionEvent = "snapveil:captured-region";
inline constexpr std::string_view kCaptureErrorEvent = "snapveil:capture-error";

/**
 * Stores the PNG as the pending capture, ends the session, closes the overlays, shows
 * the main window and tells it with `snapveil:captured-region`. When the image cannot
 * be stored (its lock is poisoned) the capture still ends, the main window is sent
 * `snapveil:capture-error` instead and the message is returned.
 */
std::expected<void, std::string> deliver_captured_region(const CaptureHandle& app, std::vector<uint8_t> png);

/** Moves the pending PNG out; empty when none is pending or its lock is poisoned. */
std::vector<uint8_t> take_pending_capture(const CaptureHandle& app);

/** Ends the capture without an image (the open one, or the one named if it is open); never fails. */
void cancel_region_capture(const CaptureHandle& app, CaptureNumber capture = std::nullopt);

}  // namespace snapveil::capture_overlay
