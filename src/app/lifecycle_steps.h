#pragma once
// The desktop lifecycle's operations that start-up calls: the setup steps, the
// second-start answer, and the window- and run-event hooks.

#include <functional>

#include "app/app_handle.h"
#include "app/setup_app.h"
#include "platform/window_events.h"

namespace snapveil::app {

SetupSteps desktop_lifecycle_setup_steps();

/** Empty when the lifecycle has no window-event handling: every close then proceeds. */
std::function<platform::CloseDecision(const AppHandle&, const platform::WindowEvent&)>
desktop_lifecycle_window_event_hook();

/** Empty when the lifecycle has nothing to do on run events. */
std::function<void(const AppHandle&, platform::RunEvent)> desktop_lifecycle_run_event_hook();

}  // namespace snapveil::app
