/*
 * Installs a filter on the shared session-bus connection that sees this process's bus messages on
 * the bus thread. Incoming Activate calls on the item interface are answered at once and run
 * on_activate. A Properties Get for ToolTip is answered from the stored tooltip. A Properties
 * GetAll is let through but remembered by sender and serial, so that outgoing can add ToolTip to
 * the item's reply. Shared holds the tooltip, item path and pending calls under one mutex; the
 * filter reads it, and set_tooltip writes it and emits NewToolTip on the learnt path.
 */
#include "platform/gtk/status_notifier_bridge.h"

#include <set>
#include <utility>

namespace snapveil::platform::gtk {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

struct StatusNotifierBridge::Shared {
  std::mutex lock;
  std::string tooltip;
  std::string item_path;                              // learnt from the first call to the item
  std::set<std::pair<std::string, guint32>> get_all;  // (sender, serial) of pending GetAll calls
  std::function<void()> on_activate;
};

namespace {

using Shared = StatusNotifierBridge::Shared;

/** The ToolTip value: icon name, icon pixmaps, title, description. */
GVariant* tooltip_value(const std::string& tooltip) {
  // The tooltip text goes in as the title, with an empty icon name, no pixmaps and an empty
  // description.
  return g_variant_new("(sa(iiay)ss)", "", nullptr, tooltip.c_str(), "");
}

bool is_call(GDBusMessage* message, const char* interface, const char* member) {
  return g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
         g_strcmp0(g_dbus_message_get_interface(message), interface) == 0 &&
         g_strcmp0(g_dbus_message_get_member(message), member) == 0;
}

/** The first string of the call's body (the interface a Properties call is about). */
std::string first_argument(GDBusMessage* message) {
  GVariant* body = g_dbus_message_get_body(message);
  // Anything but a non-empty tuple body gives an empty string, which matches no interface name.
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(body) == 0) return {};
  GVariant* first = g_variant_get_child_value(body, 0);
  std::string text = g_variant_is_of_type(first, G_VARIANT_TYPE_STRING) ? g_variant_get_string(first, nullptr) : "";
  g_variant_unref(first);
  return text;
}

void reply(GDBusConnection* connection, GDBusMessage* call, GVariant* body) {
  GDBusMessage* answer = g_dbus_message_new_method_reply(call);
  if (body) g_dbus_message_set_body(answer, body);
  g_dbus_connection_send_message(connection, answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(answer);
}

GDBusMessage* incoming(GDBusConnection* connection, GDBusMessage* message, Shared& shared) {
  const bool activate = is_call(message, kItemInterface, "Activate");
  const bool get = is_call(message, kPropertiesInterface, "Get");
  const bool get_all = is_call(message, kPropertiesInterface, "GetAll");
  // Any other message passes through untouched to the connection's usual dispatch.
  if (!activate && !get && !get_all) return message;
  if ((get || get_all) && first_argument(message) != kItemInterface) return message;

  std::unique_lock guard(shared.lock);
  // Each handled call records the object path it was sent to. set_tooltip needs that path, so no
  // NewToolTip goes out before the first such call.
  if (const char* path = g_dbus_message_get_path(message)) shared.item_path = path;
  if (activate) {
    // The callback is copied and the lock released before replying and calling it, so on_activate
    // can call set_tooltip without blocking on the same mutex.
    auto on_activate = shared.on_activate;
    guard.unlock();
    reply(connection, message, nullptr);
    if (on_activate) on_activate();
    // Returning null consumes the message, so the filter must release it; the item's own handler
    // never sees this Activate.
    g_object_unref(message);
    return nullptr;
  }
  if (get_all) {
    // A call without a sender is not tracked, so its reply goes out without ToolTip.
    if (const char* sender = g_dbus_message_get_sender(message))
      shared.get_all.emplace(sender, g_dbus_message_get_serial(message));
    return message;
  }
  GVariant* body = g_dbus_message_get_body(message);
  const char* property = nullptr;
  if (g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) g_variant_get_child(body, 1, "&s", &property);
  // Only ToolTip is answered here; a Get for any other property goes on to the item.
  if (g_strcmp0(property, "ToolTip") != 0) return message;
  GVariant* value = tooltip_value(shared.tooltip);
  guard.unlock();
  reply(connection, message, g_variant_new("(v)", value));
  g_object_unref(message);
  return nullptr;
}

/** Adds ToolTip to the item's answer to a pending GetAll call. */
GDBusMessage* outgoing(GDBusMessage* message, Shared& shared) {
  // Every message this process sends comes through here; only method returns can answer a tracked
  // GetAll.
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) return message;
  const char* destination = g_dbus_message_get_destination(message);
  std::unique_lock guard(shared.lock);
  // The pair is erased when matched, so each GetAll is amended at most once and answered calls
  // leave no entries behind.
  if (!destination || shared.get_all.erase({destination, g_dbus_message_get_reply_serial(message)}) == 0)
    return message;
  GVariant* body = g_dbus_message_get_body(message);
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) return message;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  GVariant* existing = g_variant_get_child_value(body, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, existing);
  const char* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    // Any ToolTip the item sent is dropped, so the map ends with exactly one ToolTip, the stored
    // one.
    if (g_strcmp0(key, "ToolTip") != 0) g_variant_builder_add(&properties, "{sv}", key, value);
    g_variant_unref(value);
  }
  g_variant_unref(existing);
  g_variant_builder_add(&properties, "{sv}", "ToolTip", tooltip_value(shared.tooltip));
  guard.unlock();
  GError* error = nullptr;
  // The new body is set on a copy that replaces the original in the send. If the copy fails, null
  // is returned and no reply is sent.
  GDBusMessage* copy = g_dbus_message_copy(message, &error);
  g_object_unref(message);
  if (!copy) {
    g_clear_error(&error);
    return nullptr;
  }
  g_dbus_message_set_body(copy, g_variant_new("(a{sv})", &properties));
  return copy;
}

GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean is_incoming, gpointer data) {
  // data points to the filter's own shared_ptr, which keeps Shared alive even after the bridge is
  // gone.
  auto& shared = **static_cast<std::shared_ptr<Shared>*>(data);
  return is_incoming ? incoming(connection, message, shared) : outgoing(message, shared);
}

}  // namespace

StatusNotifierBridge::StatusNotifierBridge(std::string tooltip, std::function<void()> on_activate)
    : connection_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)), shared_(std::make_shared<Shared>()) {
  shared_->tooltip = std::move(tooltip);
  shared_->on_activate = std::move(on_activate);
  // With no session bus the bridge stays inert: no filter is added, and set_tooltip only stores
  // the text.
  if (!connection_) return;
  // The filter may still run on the bus thread after removal: it holds its own reference.
  filter_ = g_dbus_connection_add_filter(connection_, filter, new std::shared_ptr<Shared>(shared_),
                                         [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
}

StatusNotifierBridge::~StatusNotifierBridge() {
  if (!connection_) return;
  {
    std::lock_guard guard(shared_->lock);
    // Clearing on_activate under the lock keeps filter runs that take the lock after this point
    // from calling back into the owner.
    shared_->on_activate = nullptr;
  }
  g_dbus_connection_remove_filter(connection_, filter_);
  g_object_unref(connection_);
}

void StatusNotifierBridge::set_tooltip(std::string tooltip) {
  std::string path;
  {
    std::lock_guard guard(shared_->lock);
    shared_->tooltip = std::move(tooltip);
    path = shared_->item_path;
  }
  // Before the path is known no signal is sent; the host still gets the new text on its next Get
  // or GetAll.
  if (connection_ && !path.empty())
    g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), kItemInterface, "NewToolTip", nullptr, nullptr);
}

}  // namespace snapveil::platform::gtk
