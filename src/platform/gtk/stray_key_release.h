#pragma once
// GTK's file chooser gives the keyboard focus to its location entry on Ctrl+L before the entry
// has a window of its own (it is shown a moment later, as its bar slides in); the keys let go
// meanwhile reach that entry, which GTK reports as a critical each time. Such a release goes
// nowhere either way: the program drops it before GTK hands it on.

namespace snapveil::platform::gtk {

/** Main thread, after GTK is up: every event goes on to GTK but those releases. */
void drop_key_releases_without_a_realized_focus();

}  // namespace snapveil::platform::gtk
