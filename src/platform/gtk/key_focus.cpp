#include "platform/gtk/key_focus.h"

#include <gtk/gtk.h>

namespace snapveil::platform::gtk {
namespace {

/** The widget a key event goes to: the focus widget of the window GTK hands it to; none without one. */
GtkWidget* key_focus_of(GdkEvent* event) {
  GtkWidget* target = gtk_get_event_widget(event);
  if (!target) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(target);
  // As GTK routes it: outside the grab of a modal window, a key goes to that window instead.
  GtkWindowGroup* group = gtk_window_get_group(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  GdkDevice* device = gdk_event_get_device(event);
  GtkWidget* grab = device ? gtk_window_group_get_current_device_grab(group, device) : nullptr;
  if (!grab) grab = gtk_window_group_get_current_grab(group);
  if (grab && grab != target && !gtk_widget_is_ancestor(target, grab)) top = gtk_widget_get_toplevel(grab);
  if (!GTK_IS_WINDOW(top) || !gtk_widget_get_realized(top)) return nullptr;
  return gtk_window_get_focus(GTK_WINDOW(top));
}

void handle_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
    GtkWidget* focus = key_focus_of(event);
    if (focus && !gtk_widget_get_realized(focus) && !gtk_widget_in_destruction(focus)) gtk_widget_realize(focus);
  }
  gtk_main_do_event(event);
}

}  // namespace

void realize_key_focus_before_keys() { gdk_event_handler_set(&handle_event, nullptr, nullptr); }

}  // namespace snapveil::platform::gtk
