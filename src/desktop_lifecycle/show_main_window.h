#pragma once
// Brings the main window back to the front: out of the minimized state, shown, focused.

#include <string>

#include "desktop_lifecycle/lifecycle_handle.h"

namespace snapveil::desktop_lifecycle {

/** Any thread, no lock taken, never waits for the main thread; nothing when there is no main window. */
void show_main_window(const LifecycleHandle& app);

/** As `show_main_window`, the focus asked for on behalf of another start with its startup-notification id. */
void present_main_window(const LifecycleHandle& app, const std::string& startup_id);

}  // namespace snapveil::desktop_lifecycle
