#pragma once
// Brings the main window back to the front: out of the minimized state, shown, focused.

#include "app/app_handle.h"

namespace snapveil::desktop_lifecycle {

/** Any thread, no lock taken, never waits for the main thread; nothing when there is no main window. */
void show_main_window(const app::AppHandle& app);

}  // namespace snapveil::desktop_lifecycle
