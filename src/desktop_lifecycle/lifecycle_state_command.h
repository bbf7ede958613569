#pragma once
// The page command that reports the desktop state, with launch at startup as the system says.

#include "desktop_lifecycle/lifecycle_handle.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"

namespace snapveil::desktop_lifecycle {

/** Never fails; installs the startup entry's answer as launchAtStartup (the file is not written). */
LifecycleSnapshot desktop_lifecycle_state(const LifecycleHandle& app);

}  // namespace snapveil::desktop_lifecycle
