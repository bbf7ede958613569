#pragma once
// The orderly end of the program: tray "Exit Snapveil", the page command and the settings dialog.

#include "desktop_lifecycle/lifecycle_handle.h"

namespace snapveil::desktop_lifecycle {

/** Marks the exit, withdraws the shortcut, closes overlays, removes the tray icon, ends with code 0. Main thread. */
void exit_application(const LifecycleHandle& app);

}  // namespace snapveil::desktop_lifecycle
