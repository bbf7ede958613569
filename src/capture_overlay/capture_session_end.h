#pragma once
// Ending a capture without an image.

#include "capture_overlay/capture_handle.h"
#include "capture_overlay/capture_number.h"

namespace snapveil::capture_overlay {

/**
 * Destroys the overlays, removes the session, clears `capture_active` and shows the
 * main window again when the capture hid it. Leaves the pending capture alone. Given the
 * number of a capture that is no longer open, it does nothing at all: the overlays then
 * shown belong to another capture.
 */
void end_capture_session(const CaptureHandle& app, CaptureNumber capture = std::nullopt);

}  // namespace snapveil::capture_overlay
