/*
 * Ends the program; the exiting flag is raised first, so presses that arrive during teardown start
 * no capture.
 */
#include "desktop_lifecycle/exit_application.h"

#include "desktop_lifecycle/capture_shortcut.h"

namespace snapveil::desktop_lifecycle {

void exit_application(const LifecycleHandle& app) {
  LifecycleState& state = lifecycle_state(app);
  state.exiting.store(true);
  unregister_capture_shortcut(app);
  app.capture_control->close_overlays();
  std::shared_ptr<platform::TrayIcon> icon;
  if (auto guard = state.tray_icon.lock(); !guard.poisoned()) icon = std::move(*guard);
  // The icon leaves the shared slot and is released before the loop is asked to exit.
  icon.reset();
  app.loop->request_exit(0);
}

}  // namespace snapveil::desktop_lifecycle
