#pragma once
// Starting a region capture: claim it, move the main window out of the way, freeze the
// displays, store the session and open one overlay window over each display.

#include <expected>
#include <string>

#include "capture_overlay/capture_handle.h"
#include "platform/window_host.h"

namespace snapveil::capture_overlay {

inline constexpr std::string_view kOverlayTitle = "Snapveil Screen Capture";

/**
 * The creation request of a display's overlay: hidden, borderless, always on top, not in
 * the taskbar, not resizable, at the display's place; its size is at least 100 logical
 * pixels a side (the exact size is set after creation). The window is kept for the next
 * capture when destroyed and is shown only once its page has drawn.
 */
platform::WindowOptions overlay_window_options(const OverlayMonitorInfo& info);

/** Runs on a capture-start thread, never on the main thread. */
std::expected<void, std::string> start_region_capture(const CaptureHandle& app);

/** Starts a detached thread running `open_overlays_or_report` and returns at once. */
void trigger_region_capture(const CaptureHandle& app);

/** Thread body: a failure goes to the main window as `snapveil:capture-error`. */
void open_overlays_or_report(CaptureHandle app);

/** Thread body: a failure is dropped. */
void open_overlays_detached(CaptureHandle app);

}  // namespace snapveil::capture_overlay
