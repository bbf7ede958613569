#pragma once
// The page command that changes the desktop settings: shortcut check, startup entry,
// registration with roll-back to the previous shortcut, store, save, event, reply.

#include <expected>
#include <string>

#include "desktop_lifecycle/lifecycle_handle.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"

namespace snapveil::desktop_lifecycle {

std::expected<LifecycleSnapshot, std::string> update_desktop_settings(const LifecycleHandle& app,
                                                                      DesktopSettings settings);

}  // namespace snapveil::desktop_lifecycle
