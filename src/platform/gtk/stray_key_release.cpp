#include "platform/gtk/stray_key_release.h"

#include <gtk/gtk.h>

namespace snapveil::platform::gtk {
namespace {

/** A key release for a window whose focus widget has no window yet (nothing would take it). */
bool goes_nowhere(GdkEvent* event) {
  if (event->type != GDK_KEY_RELEASE) return false;
  GtkWidget* target = gtk_get_event_widget(event);
  GtkWidget* top = target ? gtk_widget_get_toplevel(target) : nullptr;
  GtkWidget* focus = top && GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  return focus && !gtk_widget_get_realized(focus);
}

void handle_event(GdkEvent* event, gpointer) {
  if (!goes_nowhere(event)) gtk_main_do_event(event);
}

}  // namespace

void drop_key_releases_without_a_realized_focus() { gdk_event_handler_set(&handle_event, nullptr, nullptr); }

}  // namespace snapveil::platform::gtk
