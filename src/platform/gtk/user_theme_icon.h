#pragma once
// The application icon in the user's hicolor icon theme, so that a notification area
// that looks icons up by name (a StatusNotifier host) finds it.

#include <string>

namespace snapveil::platform::gtk {

/**
 * Main thread: writes each square image of the default window icon as
 * <data home>/icons/hicolor/<n>x<n>/apps/<name>.png and answers <data home>/icons, the
 * theme folder to name to the host; empty when nothing could be written.
 */
std::string install_user_theme_icon(const std::string& name);

}  // namespace snapveil::platform::gtk
