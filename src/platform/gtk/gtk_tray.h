#pragma once
// The notification-area icon. A GtkStatusIcon offers it to an XEmbed system tray; while
// no such tray embeds it and a StatusNotifier watcher runs, an Ayatana AppIndicator
// offers it there as well (with the application icon installed in the user's hicolor
// theme, the tooltip, Activate as a left click, and the same menu). The icon counts as
// shown while it is embedded or registered with a watcher that has a host.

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
