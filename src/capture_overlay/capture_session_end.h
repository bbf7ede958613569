#pragma once
// Ending a capture without an image.

#include "capture_overlay/capture_handle.h"

namespace snapveil::capture_overlay {

/**
 * Destroys the overlays, removes the session, clears `capture_active` and shows the
 * main window again when the capture hid it. Leaves the pending capture alone.
 */
void end_capture_session(const CaptureHandle& app);

}  // namespace snapveil::capture_overlay
