#pragma once
// The one pass after start-up that registers the capture shortcut and tells the page.

#include <string>

#include "desktop_lifecycle/lifecycle_handle.h"

namespace snapveil::desktop_lifecycle {

inline constexpr std::chrono::milliseconds kStartupRefreshDelay{120};

/** Thread body: waits 120 ms, applies `hotkey`, sends snapveil:lifecycle-updated to `main`. */
void deferred_lifecycle_refresh(LifecycleHandle app, std::string hotkey);

}  // namespace snapveil::desktop_lifecycle
