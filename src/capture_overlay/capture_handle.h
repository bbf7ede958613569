#pragma once
// What every capture operation gets: the platform services, the process-wide capture
// state, and the way back to the main window.

#include <memory>

#include "capture_overlay/capture_state.h"
#include "platform/feature_calls.h"
#include "platform/services.h"

namespace snapveil::capture_overlay {

// The services are a virtual base: the application handle is both features' handle over one
// set of them. Handles are copied, never moved (see app/app_handle.h).
struct CaptureHandle : virtual platform::Services {
  CaptureHandle() = default;
  CaptureHandle(const CaptureHandle&) = default;
  CaptureHandle& operator=(const CaptureHandle&) = default;

  std::shared_ptr<CaptureState> capture;
  std::shared_ptr<platform::MainWindowControl> main_window;
};

/** The registered capture state; registered before anything can call this. */
inline CaptureState& capture_state(const CaptureHandle& app) { return *app.capture; }

/** Brings the main window back through the desktop lifecycle. */
inline void show_main_window(const CaptureHandle& app) { app.main_window->show_main_window(); }

}  // namespace snapveil::capture_overlay
