#include "platform/gtk/gtk_tray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <optional>

namespace snapveil::platform::gtk {
namespace {

class GtkTrayMenu final : public TrayMenu {
 public:
  explicit GtkTrayMenu(GtkWidget* menu) : menu(menu) { g_object_ref_sink(menu); }
  ~GtkTrayMenu() override {
    GtkWidget* widget = menu;
    g_idle_add_once([](gpointer data) {
      gtk_widget_destroy(GTK_WIDGET(data));
      g_object_unref(data);
    }, widget);
  }
  GtkWidget* menu;
  std::function<void(const std::string&)> on_select;
};

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* menu = static_cast<GtkTrayMenu*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "snapveil-id"));
  auto handler = menu->on_select;  // a copy: the handler may release the icon and its menu
  if (handler && id) handler(id);
}

bool system_tray_running() {
  GdkScreen* screen = gdk_screen_get_default();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

bool status_notifier_host_running() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class StatusIcon final : public TrayIcon {
 public:
  StatusIcon(MainThreadQueue& main_thread, TrayIconOptions options)
      : main_thread_(main_thread), options_(std::move(options)), icon_(gtk_status_icon_new()) {
    GList* icons = gtk_window_get_default_icon_list();
    if (icons) gtk_status_icon_set_from_pixbuf(icon_, GDK_PIXBUF(g_list_last(icons)->data));
    g_list_free(icons);
    gtk_status_icon_set_name(icon_, options_.id.c_str());
    gtk_status_icon_set_tooltip_text(icon_, options_.tooltip.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIcon::on_press), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIcon::on_release), this);
    gtk_status_icon_set_visible(icon_, TRUE);
  }
  ~StatusIcon() override {
    GtkStatusIcon* icon = icon_;
    main_thread_.run_or_post([icon] {
      g_signal_handlers_disconnect_matched(icon, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(&StatusIcon::on_press), nullptr);
      g_signal_handlers_disconnect_matched(icon, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(&StatusIcon::on_release), nullptr);
      gtk_status_icon_set_visible(icon, FALSE);
      g_idle_add_once([](gpointer data) { g_object_unref(data); }, icon);
    });
  }

  std::expected<void, std::string> set_tooltip(const std::string& tooltip) override {
    return main_thread_.call<void>([this, tooltip]() -> std::expected<void, std::string> {
      gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
      return {};
    });
  }

 private:
  static std::optional<TrayButton> button_of(guint button) {
    if (button == 1) return TrayButton::Left;
    if (button == 2) return TrayButton::Middle;
    if (button == 3) return TrayButton::Right;
    return std::nullopt;
  }

  void deliver(const TrayIconEvent& event) {
    auto handler = options_.on_icon_event;  // a copy: the handler may release this icon
    if (handler) handler(event);
  }

  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    auto button = button_of(event->button);
    if (!button) return TRUE;
    if (event->type == GDK_2BUTTON_PRESS)
      self->deliver({TrayIconEvent::Kind::DoubleClick, *button, TrayButtonState::Down});
    else if (event->type == GDK_BUTTON_PRESS)
      self->deliver({TrayIconEvent::Kind::Click, *button, TrayButtonState::Down});
    return TRUE;  // the menu opens on release, and the left button never opens it
  }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    auto button = button_of(event->button);
    if (!button) return TRUE;
    if (*button == TrayButton::Right || (*button == TrayButton::Left && self->options_.menu_on_left_click)) {
      if (auto* menu = dynamic_cast<GtkTrayMenu*>(self->options_.menu.get()))
        gtk_menu_popup_at_pointer(GTK_MENU(menu->menu), reinterpret_cast<GdkEvent*>(event));
    }
    self->deliver({TrayIconEvent::Kind::Click, *button, TrayButtonState::Up});
    return TRUE;
  }

  MainThreadQueue& main_thread_;
  TrayIconOptions options_;
  GtkStatusIcon* icon_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

class Indicator final : public TrayIcon {
 public:
  Indicator(MainThreadQueue& main_thread, TrayIconOptions options, GtkWidget* menu)
      : main_thread_(main_thread),
        options_(std::move(options)),
        indicator_(app_indicator_new(options_.id.c_str(), "com.snapveil.desktop",
                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS)) {
    app_indicator_set_title(indicator_, options_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
  ~Indicator() override {
    AppIndicator* indicator = indicator_;
    main_thread_.run_or_post([indicator] {
      app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
      g_idle_add_once([](gpointer data) { g_object_unref(data); }, indicator);
    });
  }
  std::expected<void, std::string> set_tooltip(const std::string& tooltip) override {
    return main_thread_.call<void>([this, tooltip]() -> std::expected<void, std::string> {
      app_indicator_set_title(indicator_, tooltip.c_str());
      return {};
    });
  }

 private:
  MainThreadQueue& main_thread_;
  TrayIconOptions options_;
  AppIndicator* indicator_;
};

}  // namespace

std::expected<std::shared_ptr<TrayMenu>, std::string> GtkTrayHost::create_menu(
    const std::vector<TrayMenuEntry>& entries) {
  return main_thread_.call<std::shared_ptr<TrayMenu>>(
      [&entries]() -> std::expected<std::shared_ptr<TrayMenu>, std::string> {
        auto menu = std::make_shared<GtkTrayMenu>(gtk_menu_new());
        for (const auto& entry : entries) {
          GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
          if (!entry.id.empty()) {
            g_object_set_data_full(G_OBJECT(item), "snapveil-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), menu.get());
          }
          gtk_menu_shell_append(GTK_MENU_SHELL(menu->menu), item);
        }
        gtk_widget_show_all(menu->menu);
        return menu;
      });
}

std::expected<std::shared_ptr<TrayIcon>, std::string> GtkTrayHost::create_icon(TrayIconOptions options) {
  return main_thread_.call<std::shared_ptr<TrayIcon>>(
      [this, &options]() -> std::expected<std::shared_ptr<TrayIcon>, std::string> {
        auto* menu = dynamic_cast<GtkTrayMenu*>(options.menu.get());
        if (!menu) return std::unexpected(std::string("The tray menu was not made by this shell."));
        menu->on_select = options.on_menu;
        if (!system_tray_running() && status_notifier_host_running())
          return std::make_shared<Indicator>(main_thread_, std::move(options), menu->menu);
        return std::make_shared<StatusIcon>(main_thread_, std::move(options));
      });
}

}  // namespace snapveil::platform::gtk
