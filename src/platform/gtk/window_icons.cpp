/*
 * Decodes each packaged PNG with its own pixbuf loader and installs the decoded images together as
 * GTK's default window icon list. When none decodes, the default is left alone.
 */
#include "platform/gtk/window_icons.h"

#include <gtk/gtk.h>

namespace snapveil::platform::gtk {

void install_default_window_icon(const std::vector<config::WindowIconImage>& images) {
  GList* pixbufs = nullptr;
  for (const auto& image : images) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    bool written = gdk_pixbuf_loader_write(loader, image.png.data(), image.png.size(), nullptr);
    bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    if (written && closed) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        // The loader owns its pixbuf, so a reference is taken before the loader is released. The
        // list's references are dropped after GTK has been handed the list.
        pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
      }
    }
    g_object_unref(loader);
  }
  if (pixbufs) gtk_window_set_default_icon_list(pixbufs);
  g_list_free_full(pixbufs, g_object_unref);
}

}  // namespace snapveil::platform::gtk
