#include "desktop_lifecycle/exit_application.h"

#include "capture_overlay/overlay_windows.h"
#include "desktop_lifecycle/capture_shortcut.h"

namespace snapveil::desktop_lifecycle {

void exit_application(const app::AppHandle& app) {
  LifecycleState& state = app::lifecycle_state(app);
  state.exiting.store(true);
  unregister_capture_shortcut(app);
  capture_overlay::close_capture_overlays(app);
  std::shared_ptr<platform::TrayIcon> icon;
  if (auto guard = state.tray_icon.lock(); !guard.poisoned()) icon = std::move(*guard);
  icon.reset();
  app.loop->request_exit(0);
}

}  // namespace snapveil::desktop_lifecycle
