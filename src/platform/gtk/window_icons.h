#pragma once
// The default icon of every window (and of the tray), from the packaged PNG images.

#include <vector>

#include "config/application_context.h"

namespace snapveil::platform::gtk {

/** Main thread, after GTK is up; images that do not decode are skipped. */
void install_default_window_icon(const std::vector<config::WindowIconImage>& images);

}  // namespace snapveil::platform::gtk
