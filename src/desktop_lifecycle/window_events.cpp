#include "desktop_lifecycle/window_events.h"

#include "capture_overlay/capture_session_end.h"
#include "desktop_lifecycle/capture_shortcut.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"

namespace snapveil::desktop_lifecycle {

void handle_window_event(const app::AppHandle& app, std::string_view label, const WindowEvent& event) {
  LifecycleState& state = app::lifecycle_state(app);
  if (label == "main" && event.kind == WindowEvent::Kind::Resized) {
    if (state.exiting.load()) return;
    if (!snapshot_desktop_settings(state).minimizeToTray) return;
    auto minimized = app.windows->is_minimized("main");
    if (minimized && *minimized) (void)app.windows->hide("main");
    return;
  }
  if (label == "main" && event.kind == WindowEvent::Kind::CloseRequested) {
    DesktopSettings settings = snapshot_desktop_settings(state);
    if (state.exiting.load() || !settings.closeToTray) {
      state.exiting.store(true);
      unregister_capture_shortcut(app);
      return;
    }
    if (event.prevent_close) event.prevent_close();
    (void)app.windows->hide("main");
    return;
  }
  if (label.starts_with("capture-overlay-") && event.kind == WindowEvent::Kind::CloseRequested)
    capture_overlay::end_capture_session(app);
}

void handle_run_event(const app::AppHandle& app, RunEvent event) {
  if (event == RunEvent::Exit) unregister_capture_shortcut(app);
}

}  // namespace snapveil::desktop_lifecycle
