/*
 * Builds the tray icon and routes its events. build_tray creates the menu and icon, wiring each
 * callback to one of the three handlers with a copy of the handle, then installs the icon in the
 * shared tray_icon slot. Menu items open, capture, show settings or exit; left clicks bring main
 * back; presence changes are reported to the page.
 */
#include "desktop_lifecycle/tray_menu.h"

#include "desktop_lifecycle/capture_shortcut.h"
#include "desktop_lifecycle/exit_application.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"
#include "desktop_lifecycle/show_main_window.h"

namespace snapveil::desktop_lifecycle {

std::expected<void, std::string> build_tray(const LifecycleHandle& app) {
  auto menu = app.tray->create_menu({
      {"tray_open", "Open Snapveil"},
      {"tray_capture", "Capture screenshot"},
      {"tray_settings", "Settings"},
      {"", ""},
      {"tray_exit", "Exit Snapveil"},
  });
  if (!menu) return std::unexpected("Could not build tray menu: " + menu.error());

  LifecycleState& state = lifecycle_state(app);
  platform::TrayIconOptions options;
  options.id = "snapveil-tray";
  options.tooltip = capture_tooltip(snapshot_desktop_settings(state).capture_hotkey);
  options.menu = *menu;
  // Left clicks are not used to open the menu; handle_tray_icon_event turns them into showing
  // main.
  options.menu_on_left_click = false;
  options.on_menu = [app](const std::string& id) { handle_tray_menu(app, id); };
  options.on_icon_event = [app](const platform::TrayIconEvent& event) { handle_tray_icon_event(app, event); };
  options.on_shown_changed = [app](bool shown) { handle_tray_presence(app, shown); };
  auto icon = app.tray->create_icon(std::move(options));
  if (!icon) return std::unexpected("Could not create desktop system tray icon: " + icon.error());

  // Takes the old icon out of the slot, so it is released when the function returns, after the
  // lock is dropped.
  std::shared_ptr<platform::TrayIcon> previous;
  {
    auto guard = state.tray_icon.lock();
    if (guard.poisoned()) return {};  // the new icon is released as `icon` goes out of scope
    previous = std::exchange(*guard, std::move(*icon));
  }
  return {};
}

void handle_tray_menu(const LifecycleHandle& app, const std::string& item_id) {
  if (item_id == "tray_open") {
    show_main_window(app);
  } else if (item_id == "tray_capture") {
    (void)app.threads->spawn("", [control = app.capture_control] { control->open_overlays_detached(); });
  } else if (item_id == "tray_settings") {
    // Main is shown before the event asks the page to open its settings.
    show_main_window(app);
    (void)app.events->emit_to("main", "snapveil:open-settings", "null");
  } else if (item_id == "tray_exit") {
    exit_application(app);
  }
}

void handle_tray_presence(const LifecycleHandle& app, bool shown) {
  LifecycleState& state = lifecycle_state(app);
  LifecycleSnapshot snapshot =
      lifecycle_snapshot(state, snapshot_desktop_settings(state), snapshot_shortcut_status(state));
  // The snapshot's own tray flag is replaced by the value this change reports.
  snapshot.tray_icon_shown = shown;
  (void)app.events->emit_to("main", "snapveil:lifecycle-updated", write_lifecycle_snapshot_json(snapshot));
  if (shown || state.exiting.load()) return;
  auto visible = app.windows->is_visible("main");
  // Unknown visibility or an already visible main window is left as it is.
  if (!visible || *visible) return;
  // Iconified before it is shown, the window comes back in the taskbar, not over the desktop.
  (void)app.windows->minimize("main");
  (void)app.windows->show("main");
}

void handle_tray_icon_event(const LifecycleHandle& app, const platform::TrayIconEvent& event) {
  using Kind = platform::TrayIconEvent::Kind;
  if (event.button != platform::TrayButton::left) return;
  // A single click acts on release; a double click acts as well.
  if ((event.kind == Kind::click && event.state == platform::TrayButtonState::up) || event.kind == Kind::double_click)
    show_main_window(app);
}

}  // namespace snapveil::desktop_lifecycle
