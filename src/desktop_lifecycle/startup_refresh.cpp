/*
 * Runs once after start-up on its own thread: after a short delay it registers the capture
 * shortcut, then sends main a snapshot pairing the stored settings with the resulting status.
 */
#include "desktop_lifecycle/startup_refresh.h"

#include "desktop_lifecycle/capture_shortcut.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"

namespace snapveil::desktop_lifecycle {

void deferred_lifecycle_refresh(LifecycleHandle app, std::string hotkey) {
  app.sleeper->sleep_for(kStartupRefreshDelay);
  ShortcutStatus status = apply_capture_shortcut(app, hotkey);
  LifecycleState& state = lifecycle_state(app);
  LifecycleSnapshot snapshot = lifecycle_snapshot(state, snapshot_desktop_settings(state), std::move(status));
  (void)app.events->emit_to("main", "snapveil:lifecycle-updated", write_lifecycle_snapshot_json(snapshot));
}

}  // namespace snapveil::desktop_lifecycle
