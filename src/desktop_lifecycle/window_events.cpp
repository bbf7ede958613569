/*
 * Decides what window events do to the main window, the overlays and the capture shortcut, using
 * the desktop settings and the shared exiting flag. Every hide or destroy first restarts the
 * pages' rest. Minimising or closing the main window moves it to the tray only when the matching
 * switch is on and an icon is shown. Otherwise a close ends the application.
 */
#include "desktop_lifecycle/window_events.h"

#include "desktop_lifecycle/capture_shortcut.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"
#include "desktop_lifecycle/page_rest.h"

namespace snapveil::desktop_lifecycle {

platform::CloseDecision handle_window_event(const LifecycleHandle& app, const platform::WindowEvent& event) {
  using platform::CloseDecision;
  using platform::WindowEventKind;
  LifecycleState& state = lifecycle_state(app);
  if (event.kind == WindowEventKind::hidden || event.kind == WindowEventKind::destroyed) note_window_out_of_sight(app);
  if (event.label == "main" && event.kind == WindowEventKind::resized) {
    // Once exit has begun, a minimized main window is no longer hidden.
    if (state.exiting.load()) return CloseDecision::proceed;
    if (!snapshot_desktop_settings(state).minimize_to_tray) return CloseDecision::proceed;
    // Without a shown tray icon a hidden window could not be brought back: it stays minimized.
    if (!tray_icon_shown(state)) return CloseDecision::proceed;
    auto minimized = app.windows->is_minimized("main");
    if (minimized && *minimized) (void)app.windows->hide("main");
    return CloseDecision::proceed;
  }
  if (event.label == "main" && event.kind == WindowEventKind::close_requested) {
    DesktopSettings settings = snapshot_desktop_settings(state);
    // The window closes here. Setting exiting makes later events skip the tray paths, and the
    // shortcut is released now as well as at the exit run event.
    if (state.exiting.load() || !settings.close_to_tray) {
      state.exiting.store(true);
      unregister_capture_shortcut(app);
      return CloseDecision::proceed;
    }
    if (tray_icon_shown(state)) {
      (void)app.windows->hide("main");
    } else {
      // No tray shows the icon: minimized, the window stays reachable and the shortcut keeps working.
      (void)app.windows->minimize("main");
    }
    return CloseDecision::prevent;
  }
  if (event.label.starts_with("capture-overlay-") && event.kind == WindowEventKind::close_requested)
    app.capture_control->end_session();
  return CloseDecision::proceed;
}

void handle_run_event(const LifecycleHandle& app, platform::RunEvent event) {
  if (event == platform::RunEvent::exit) unregister_capture_shortcut(app);
}

}  // namespace snapveil::desktop_lifecycle
