#pragma once
// The X server's clock, which stamps user interaction for the window manager.

#include <X11/Xlib.h>

#include <optional>

namespace snapveil::platform::gtk {

/**
 * The server's current time: the time stamp of a property change on a window of our own, on
 * a connection of its own. None without an X display. Any thread; GTK is not needed.
 */
std::optional<Time> x_server_time();

}  // namespace snapveil::platform::gtk
