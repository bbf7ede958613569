// The global shortcut on a real X display (run under xvfb-run): a grabbed combination pressed
// on another connection, as a keyboard's press comes, reaches the handler on the main thread
// with the time the server stamped on it.
// gtest comes first: Xlib's headers define a macro named None, a name gtest's headers use.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/gtk/test_main_loop.h"
#include "platform/gtk/x11_global_shortcuts.h"
#include "platform/gtk/x_server_time.h"

namespace snapveil::platform::gtk {
namespace {

void press_and_release(Display* keyboard, const std::vector<KeySym>& keys) {
  for (KeySym key : keys) XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, key), True, 0);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key)
    XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, *key), False, 0);
  XSync(keyboard, False);
}

TEST(X11GlobalShortcutsTest, PressesReachTheHandlerWithTheServersStamp) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
  MainThreadQueue main_thread{[] {}};
  X11GlobalShortcuts shortcuts{main_thread};
  auto shortcut = parse_shortcut("Ctrl+Shift+F10");
  ASSERT_TRUE(shortcut);
  std::vector<ShortcutEvent> events;
  ASSERT_TRUE(shortcuts.register_shortcut(
      *shortcut, [&](const Shortcut&, const ShortcutEvent& event) { events.push_back(event); }));

  Display* keyboard = XOpenDisplay(nullptr);
  ASSERT_NE(keyboard, nullptr);
  const auto before = x_server_time();
  press_and_release(keyboard, {XK_Control_L, XK_Shift_L, XK_F10});
  const auto after = x_server_time();
  XCloseDisplay(keyboard);
  ASSERT_TRUE(turn_until([&] { return events.size() == 2; }));
  (void)shortcuts.unregister_all();

  ASSERT_TRUE(before && after);
  EXPECT_EQ(events[0].kind, ShortcutEvent::Kind::pressed);
  EXPECT_EQ(events[1].kind, ShortcutEvent::Kind::released);
  for (const auto& event : events) {
    ASSERT_TRUE(event.server_time);
    EXPECT_GE(*event.server_time, *before);
    EXPECT_LE(*event.server_time, *after);
  }
}

}  // namespace
}  // namespace snapveil::platform::gtk
