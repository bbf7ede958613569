/*
 * Builds the page's lifecycle snapshot after overwriting the in-memory launch-at-startup setting
 * with the system entry's answer, so the stored copy and the report both follow the system.
 */
#include "desktop_lifecycle/lifecycle_state_command.h"

#include "desktop_lifecycle/startup_registration.h"

namespace snapveil::desktop_lifecycle {

LifecycleSnapshot desktop_lifecycle_state(const LifecycleHandle& app) {
  LifecycleState& state = lifecycle_state(app);
  DesktopSettings settings = snapshot_desktop_settings(state);
  settings.launch_at_startup = read_startup_registration(app);
  store_desktop_settings(state, settings);
  ShortcutStatus status = snapshot_shortcut_status(state);
  return lifecycle_snapshot(state, std::move(settings), std::move(status));
}

}  // namespace snapveil::desktop_lifecycle
