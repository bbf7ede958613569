#pragma once
// GTK's file chooser gives the keyboard focus to its location entry on Ctrl+L while the bar that
// holds the entry is still hidden: the bar slides in over the window's next frames, and only then
// does the entry get a window of its own. Keys that reach the dialog before that (the release of
// a Ctrl+L let go at once, or a path typed on while a busy machine holds the frames back) went to
// an entry without a window: GTK reported each of them as a critical and dropped it, so the
// typed path lost its first characters. The program gives such a focus widget its window before
// the key goes on, so the key reaches it as it would a frame later.

namespace snapveil::platform::gtk {

/** Main thread, after GTK is up: every event goes on to GTK, a key once its focus widget can take it. */
void realize_key_focus_before_keys();

}  // namespace snapveil::platform::gtk
