#pragma once
// Global shortcuts on X11: a passive grab of the key on the root window for the modifier
// mask plus each Caps Lock / Num Lock combination, made inside a GDK error trap (BadAccess
// means another client holds the combination). A combination that the X server carries out
// itself (Ctrl+Alt+F1 to F12 switch virtual terminals) is refused, since no press of it
// would ever arrive. A filter on the root window hands presses and releases to the handler
// on the main thread, each with the server's time stamp of the key event.

#include <mutex>
#include <vector>

#include <gdk/gdk.h>

#include "platform/global_shortcuts.h"
#include "platform/main_thread_queue.h"

namespace snapveil::platform::gtk {

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  /** The root-window filter is installed with the first grab, once GTK is up. */
  explicit X11GlobalShortcuts(MainThreadQueue& main_thread) : main_thread_(main_thread) {}

  bool is_registered(const Shortcut& shortcut) override;
  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) override;
  std::expected<void, std::string> unregister_all() override;

 private:
  struct Grab {
    Shortcut shortcut;
    int keycode = 0;
    unsigned int modifiers = 0;
    ShortcutHandler handler;
  };

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent* event, gpointer self);
  std::expected<void, std::string> grab_on_main(const Shortcut& shortcut, ShortcutHandler handler);
  void ungrab_on_main(const Grab& grab);

  MainThreadQueue& main_thread_;
  std::mutex mutex_;  // guards grabs_: is_registered may come from another thread
  std::vector<Grab> grabs_;
  bool filter_installed_ = false;  // main thread only
};

}  // namespace snapveil::platform::gtk
