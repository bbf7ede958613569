#pragma once
// The startup-notification id of this start of the program, for handing over to the
// running copy: the launcher's DESKTOP_STARTUP_ID, else a made-up id carrying the X
// server's time of this start.

#include <string>

namespace snapveil::platform::gtk {

/** Empty when there is neither a launcher id nor an X display. Any thread; GTK is not needed. */
std::string own_startup_id();

}  // namespace snapveil::platform::gtk
