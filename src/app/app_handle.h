#pragma once
// The application handle: what every command body, hook and worker thread gets its own
// copy of. It is both features' handle over one set of platform services, so a command
// body hands it to capture and desktop lifecycle operations alike.

#include "capture_overlay/capture_handle.h"
#include "desktop_lifecycle/lifecycle_handle.h"
#include "text_recognition/text_recognition.h"

namespace snapveil::app {

struct AppHandle : capture_overlay::CaptureHandle, desktop_lifecycle::LifecycleHandle {
  // Copied, never moved: a move through the shared services base would empty them for the
  // second path to it.
  AppHandle() = default;
  AppHandle(const AppHandle&) = default;
  AppHandle& operator=(const AppHandle&) = default;

  std::shared_ptr<text_recognition::TextRecognitionState> text_recognition;
};

/** A handle with fresh capture and lifecycle states and no services yet. */
AppHandle handle_with_new_states();

/**
 * Wires the calls between the two features (show the main window, start and end a
 * capture) over `app`'s services and states; once they are all in place.
 */
void link_features(AppHandle& app);

}  // namespace snapveil::app
