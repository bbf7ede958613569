#include "platform/gtk/gtk_tray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <optional>

#include "platform/gtk/status_notifier_bridge.h"
#include "platform/gtk/user_theme_icon.h"

namespace snapveil::platform::gtk {
namespace {

constexpr const char* kIconName = "com.snapveil.desktop";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

class GtkTrayMenu final : public TrayMenu {
 public:
  explicit GtkTrayMenu(GtkWidget* menu) : menu(menu) { g_object_ref_sink(menu); }
  ~GtkTrayMenu() override {
    GtkWidget* widget = menu;
    g_idle_add_once(
        [](gpointer data) {
          gtk_widget_destroy(GTK_WIDGET(data));
          g_object_unref(data);
        },
        widget);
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

std::optional<TrayButton> button_of(guint button) {
  if (button == 1) return TrayButton::left;
  if (button == 2) return TrayButton::middle;
  if (button == 3) return TrayButton::right;
  return std::nullopt;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

constexpr guint kWindowClassProperty = 1;

/**
 * A status icon whose window class (which trays sort and tell icons apart by) is given while
 * it is made: GtkStatusIcon shows its icon window during its creation, and naming it afterwards
 * (gtk_status_icon_set_name) makes that window again. GTK then still counts the first window's
 * pending resize, thaws the new window's drawing once more than it froze it, and the tray's
 * mapping of the icon ends in "Gdk-CRITICAL ... gdk_window_thaw_toplevel_updates"; the tray is
 * also asked to dock both windows.
 */
GType named_status_icon_type() {
  static const GType type = [] {
    GTypeQuery parent;
    g_type_query(GTK_TYPE_STATUS_ICON, &parent);
    return g_type_register_static_simple(
        GTK_TYPE_STATUS_ICON, "SnapveilNamedStatusIcon", parent.class_size,
        [](gpointer type_class, gpointer) {
          GObjectClass* object_class = G_OBJECT_CLASS(type_class);
          // Construct properties are set before the status icon shows its window.
          object_class->set_property = [](GObject* object, guint id, const GValue* value, GParamSpec* spec) {
            if (id == kWindowClassProperty)
              gtk_status_icon_set_name(GTK_STATUS_ICON(object), g_value_get_string(value));
            else
              G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
          };
          g_object_class_install_property(
              object_class, kWindowClassProperty,
              g_param_spec_string("window-class", nullptr, nullptr, nullptr,
                                  GParamFlags(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
        },
        parent.instance_size, nullptr, GTypeFlags(0));
  }();
  return type;
}

/**
 * The icon's life on the main thread: the XEmbed status icon, and the indicator while a
 * StatusNotifier watcher runs and no XEmbed tray embeds the status icon. Deleted on the
 * main thread only.
 */
class TrayPresence {
 public:
  TrayPresence(MainThreadQueue& main_thread, TrayIconOptions options, GtkWidget* menu,
               std::shared_ptr<std::atomic<bool>> shown)
      : main_thread_(main_thread),
        options_(std::move(options)),
        menu_(menu),
        shown_(std::move(shown)),
        status_(GTK_STATUS_ICON(g_object_new(named_status_icon_type(), "window-class", options_.id.c_str(), nullptr))) {
    GList* icons = gtk_window_get_default_icon_list();
    if (icons) gtk_status_icon_set_from_pixbuf(status_, GDK_PIXBUF(g_list_last(icons)->data));
    g_list_free(icons);
    gtk_status_icon_set_tooltip_text(status_, options_.tooltip.c_str());
    g_signal_connect(status_, "button-press-event", G_CALLBACK(&TrayPresence::on_press), this);
    g_signal_connect(status_, "button-release-event", G_CALLBACK(&TrayPresence::on_release), this);
    g_signal_connect(status_, "notify::embedded", G_CALLBACK(&TrayPresence::on_embedded), this);
    gtk_status_icon_set_visible(status_, TRUE);
    watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                              &TrayPresence::on_watcher_appeared, &TrayPresence::on_watcher_vanished, this, nullptr);
  }

  ~TrayPresence() {
    g_bus_unwatch_name(watch_);
    forget_hosts(watcher_);
    g_object_unref(cancel_);
    drop_indicator();
    g_signal_handlers_disconnect_by_data(status_, this);
    gtk_status_icon_set_visible(status_, FALSE);
    g_idle_add_once([](gpointer data) { g_object_unref(data); }, status_);
  }

  void set_tooltip(const std::string& tooltip) {
    options_.tooltip = tooltip;
    gtk_status_icon_set_tooltip_text(status_, tooltip.c_str());
    if (indicator_) {
      app_indicator_set_title(indicator_, tooltip.c_str());
      bridge_->set_tooltip(tooltip);
    }
  }

 private:
  void deliver(const TrayIconEvent& event) {
    auto handler = options_.on_icon_event;  // a copy: the handler may release this icon
    if (handler) handler(event);
  }

  /** Recomputes whether the icon is shown and tells the program when that changed (or first). */
  void update() {
    if (gtk_status_icon_is_embedded(status_)) {
      drop_indicator();
    } else if (watcher_ && !indicator_) {
      make_indicator();
    }
    bool shown = gtk_status_icon_is_embedded(status_) || (indicator_ && indicator_connected_ && host_registered_);
    // A first "not shown" waits until a notification area had its chance to take the icon.
    if (!reported_ && !shown && !settled_) return;
    if (reported_ && *reported_ == shown) return;
    reported_ = shown;
    shown_->store(shown);
    auto handler = options_.on_shown_changed;  // a copy: the handler may release this icon
    if (handler) handler(shown);
  }

  void make_indicator() {
    indicator_ = app_indicator_new(options_.id.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    std::string theme = install_user_theme_icon(kIconName);
    if (!theme.empty()) app_indicator_set_icon_theme_path(indicator_, theme.c_str());
    app_indicator_set_icon_full(indicator_, kIconName, "Snapveil");
    app_indicator_set_title(indicator_, options_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    auto on_icon_event = options_.on_icon_event;
    MainThreadQueue* main_thread = &main_thread_;
    // The host's primary click is the left click of the status icon.
    bridge_ = std::make_unique<StatusNotifierBridge>(options_.tooltip, [main_thread, on_icon_event] {
      main_thread->post([on_icon_event] {
        if (on_icon_event) on_icon_event({TrayIconEvent::Kind::click, TrayButton::left, TrayButtonState::up});
      });
    });
    g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(&TrayPresence::on_connection),
                     this);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }

  void drop_indicator() {
    if (!indicator_) return;
    g_signal_handlers_disconnect_by_data(indicator_, this);
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
    bridge_.reset();
    indicator_connected_ = false;
  }

  /** Asks the watcher whether a host shows its items, and follows its announcement of one. */
  void watch_hosts(GDBusConnection* connection) {
    host_signal_ = g_dbus_connection_signal_subscribe(
        connection, kWatcherName, kWatcherName, "StatusNotifierHostRegistered", kWatcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
          auto* self = static_cast<TrayPresence*>(data);
          self->host_registered_ = true;
          self->update();
        },
        this, nullptr);
    g_dbus_connection_call(
        connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, cancel_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (!reply) return;  // cancelled (the presence may be gone) or no answer
          GVariant* value = nullptr;
          g_variant_get(reply, "(v)", &value);
          auto* self = static_cast<TrayPresence*>(data);
          if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value))
            self->host_registered_ = true;
          else
            self->settled_ = true;
          g_variant_unref(value);
          g_variant_unref(reply);
          self->update();
        },
        this);
  }

  void forget_hosts(GDBusConnection* connection) {
    if (host_signal_ && connection) g_dbus_connection_signal_unsubscribe(connection, host_signal_);
    host_signal_ = 0;
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    cancel_ = g_cancellable_new();
    host_registered_ = false;
  }

  static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<TrayPresence*>(data);
    self->watcher_ = connection;
    self->watch_hosts(connection);
    self->update();
  }

  static void on_watcher_vanished(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* self = static_cast<TrayPresence*>(data);
    // Also the watch's first answer when no watcher runs: without an XEmbed tray either,
    // nothing can show the icon.
    if (self->watcher_ || !system_tray_running()) self->settled_ = true;
    self->forget_hosts(connection);
    self->watcher_ = nullptr;
    self->drop_indicator();
    self->update();
  }

  static void on_connection(AppIndicator*, gboolean connected, gpointer data) {
    auto* self = static_cast<TrayPresence*>(data);
    self->indicator_connected_ = connected;
    self->settled_ = true;
    self->update();
  }

  static void on_embedded(GtkStatusIcon*, GParamSpec*, gpointer data) { static_cast<TrayPresence*>(data)->update(); }

  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<TrayPresence*>(data);
    auto button = button_of(event->button);
    if (!button) return TRUE;
    if (event->type == GDK_2BUTTON_PRESS)
      self->deliver({TrayIconEvent::Kind::double_click, *button, TrayButtonState::down});
    else if (event->type == GDK_BUTTON_PRESS)
      self->deliver({TrayIconEvent::Kind::click, *button, TrayButtonState::down});
    return TRUE;  // the menu opens on release, and the left button never opens it
  }

  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<TrayPresence*>(data);
    auto button = button_of(event->button);
    if (!button) return TRUE;
    if (*button == TrayButton::right || (*button == TrayButton::left && self->options_.menu_on_left_click))
      gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), reinterpret_cast<GdkEvent*>(event));
    self->deliver({TrayIconEvent::Kind::click, *button, TrayButtonState::up});
    return TRUE;
  }

  MainThreadQueue& main_thread_;
  TrayIconOptions options_;
  GtkWidget* menu_;
  std::shared_ptr<std::atomic<bool>> shown_;
  GtkStatusIcon* status_;
  AppIndicator* indicator_ = nullptr;
  std::unique_ptr<StatusNotifierBridge> bridge_;
  GDBusConnection* watcher_ = nullptr;  // the bus of the running watcher, or null
  GCancellable* cancel_ = g_cancellable_new();
  guint watch_ = 0;
  guint host_signal_ = 0;
  bool indicator_connected_ = false;
  bool host_registered_ = false;
  bool settled_ = false;  // a notification area had its chance to show the icon
  std::optional<bool> reported_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

class GtkTrayIcon final : public TrayIcon {
 public:
  GtkTrayIcon(MainThreadQueue& main_thread, TrayIconOptions options, GtkWidget* menu)
      : main_thread_(main_thread),
        shown_(std::make_shared<std::atomic<bool>>(false)),
        presence_(new TrayPresence(main_thread, std::move(options), menu, shown_)) {}
  ~GtkTrayIcon() override {
    TrayPresence* presence = presence_;
    main_thread_.run_or_post([presence] { delete presence; });
  }

  std::expected<void, std::string> set_tooltip(const std::string& tooltip) override {
    return main_thread_.call<void>([this, tooltip]() -> std::expected<void, std::string> {
      presence_->set_tooltip(tooltip);
      return {};
    });
  }

  bool shown() const override { return shown_->load(); }

 private:
  MainThreadQueue& main_thread_;
  std::shared_ptr<std::atomic<bool>> shown_;
  TrayPresence* presence_;
};

}  // namespace

std::expected<std::shared_ptr<TrayMenu>, std::string> GtkTrayHost::create_menu(
    const std::vector<TrayMenuEntry>& entries) {
  return main_thread_.call<std::shared_ptr<TrayMenu>>(
      [&entries]() -> std::expected<std::shared_ptr<TrayMenu>, std::string> {
        auto menu = std::make_shared<GtkTrayMenu>(gtk_menu_new());
        for (const auto& entry : entries) {
          GtkWidget* item =
              entry.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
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
        return std::make_shared<GtkTrayIcon>(main_thread_, std::move(options), menu->menu);
      });
}

}  // namespace snapveil::platform::gtk
