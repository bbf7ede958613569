/*
 * Writes GTK's default window icons into the user's hicolor theme, one PNG per square image in a
 * folder named after its size. Returns the icons folder when at least one file was written.
 */
#include "platform/gtk/user_theme_icon.h"

#include <gtk/gtk.h>

#include <filesystem>

#include "common/replace_file.h"

namespace snapveil::platform::gtk {

std::string install_user_theme_icon(const std::string& name) {
  const std::filesystem::path icons = std::filesystem::path(g_get_user_data_dir()) / "icons";
  bool installed = false;
  GList* images = gtk_window_get_default_icon_list();
  for (GList* item = images; item; item = item->next) {
    auto* pixbuf = GDK_PIXBUF(item->data);
    int size = gdk_pixbuf_get_width(pixbuf);
    // Non-square images are skipped because hicolor size folders are named <n>x<n>; a 48 by 48
    // image goes to 48x48/apps.
    if (size != gdk_pixbuf_get_height(pixbuf)) continue;
    gchar* png = nullptr;
    gsize length = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &png, &length, "png", nullptr, nullptr)) continue;
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path apps = icons / "hicolor" / folder / "apps";
    std::error_code error;
    std::filesystem::create_directories(apps, error);
    // A folder or file that cannot be written only skips that size; the remaining images are still
    // tried.
    if (!error && replace_file(apps / (name + ".png"), std::string_view(png, length))) installed = true;
    g_free(png);
  }
  g_list_free(images);
  return installed ? icons.string() : std::string();
}

}  // namespace snapveil::platform::gtk
