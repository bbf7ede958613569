#pragma once
// The application's window-event and run-event hooks: close and minimize to the tray,
// the close of the main window that ends the application, the close of an overlay, and the
// pages' rest, which starts again whenever a window leaves sight.

#include "desktop_lifecycle/lifecycle_handle.h"
#include "platform/window_events.h"

namespace snapveil::desktop_lifecycle {

/** Main thread, for every event of every window; `prevent` keeps a window open that was asked to close. */
platform::CloseDecision handle_window_event(const LifecycleHandle& app, const platform::WindowEvent& event);

/** On the exit event the capture shortcut is withdrawn once more; nothing else. */
void handle_run_event(const LifecycleHandle& app, platform::RunEvent event);

}  // namespace snapveil::desktop_lifecycle
