#pragma once
// The notification-area icon: a GtkStatusIcon (XEmbed system tray) with the window icon
// as its image, a tooltip, and a GtkMenu on right-click release. When no system tray
// is running but a StatusNotifier host is, an Ayatana AppIndicator carries the menu
// instead (it has no click events; its title holds the tooltip).

#include <gtk/gtk.h>

#include "platform/main_thread_queue.h"
#include "platform/tray.h"

namespace snapveil::platform::gtk {

class GtkTrayHost final : public TrayHost {
 public:
  explicit GtkTrayHost(MainThreadQueue& main_thread) : main_thread_(main_thread) {}

  std::expected<std::shared_ptr<TrayMenu>, std::string> create_menu(const std::vector<TrayMenuEntry>& entries) override;
  std::expected<std::shared_ptr<TrayIcon>, std::string> create_icon(TrayIconOptions options) override;

 private:
  MainThreadQueue& main_thread_;
};

}  // namespace snapveil::platform::gtk
