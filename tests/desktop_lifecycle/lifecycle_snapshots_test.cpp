/*
 * Tests the compact JSON writers for settings, shortcut status and the whole lifecycle snapshot.
 * It also tests the accessors that read LifecycleState under its locks. Status combines the stored
 * settings with the shortcut registration, and a poisoned lock makes an accessor fall back instead
 * of failing.
 */
#include "desktop_lifecycle/lifecycle_snapshots.h"

#include <gtest/gtest.h>

namespace snapveil::desktop_lifecycle {
namespace {

TEST(LifecycleJson, CompactWithEveryKeyInOrder) {
  // Default settings are Ctrl+Shift+F10 with closeToTray on and the other flags off. No spaces are
  // written, and a missing error is written as null.
  EXPECT_EQ(write_desktop_settings_json({}),
            R"({"captureHotkey":"Ctrl+Shift+F10","closeToTray":true,"minimizeToTray":false,"launchAtStartup":false})");
  EXPECT_EQ(write_shortcut_status_json({"Ctrl+Shift+F10", false, std::nullopt}),
            R"({"shortcut":"Ctrl+Shift+F10","registered":false,"error":null})");
  LifecycleSnapshot snapshot{{"Alt+Q", false, true, true}, {"Alt+Q", true, std::nullopt}, true, true};
  EXPECT_EQ(write_lifecycle_snapshot_json(snapshot),
            R"({"settings":{"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true},)"
            R"("shortcutStatus":{"shortcut":"Alt+Q","registered":true,"error":null},"startupSupported":true,)"
            R"("trayIconShown":true})");
}

TEST(LifecycleJson, EscapesOnlyWhatJsonRequires) {
  std::string text = "q\" b\\ /\b\f\n\r\t\x01\x1f\x7f \u00e9\u2014\U0001F600";
  EXPECT_EQ(write_shortcut_status_json({"x", false, text}),
            "{\"shortcut\":\"x\",\"registered\":false,\"error\":"
            "\"q\\\" b\\\\ /\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \u00e9\u2014\U0001F600\"}");
}

TEST(LifecycleAccessors, StatusFollowsTheRegistration) {
  LifecycleState state;
  EXPECT_EQ(snapshot_shortcut_status(state), (ShortcutStatus{"Ctrl+Shift+F10", false, std::nullopt}));
  store_desktop_settings(state, {"ctrl+shift+f10", true, false, false});
  {
    auto guard = state.shortcut_registration.lock();
    guard->registered_hotkey = "Ctrl+Shift+F10";
  }
  // While a hotkey is registered, the status shows the registered text rather than the stored one.
  EXPECT_EQ(snapshot_shortcut_status(state), (ShortcutStatus{"Ctrl+Shift+F10", true, std::nullopt}));
  {
    auto guard = state.shortcut_registration.lock();
    guard->registered_hotkey.reset();
    guard->last_error = "Could not register";
  }
  // With no registration the status falls back to the stored text as typed, not normalised, and
  // carries the last error.
  EXPECT_EQ(snapshot_shortcut_status(state), (ShortcutStatus{"ctrl+shift+f10", false, "Could not register"}));
}

TEST(LifecycleAccessors, PoisonedLocksFallBack) {
  LifecycleState state;
  store_desktop_settings(state, {"Alt+Q", false, true, true});
  state.shortcut_registration.lock()->registered_hotkey = "Alt+Q";
  state.shortcut_registration.poison_for_test();
  // The registration still holds "Alt+Q", but the poisoned lock makes the status report not
  // registered, with the stored shortcut and a fixed error.
  EXPECT_EQ(snapshot_shortcut_status(state), (ShortcutStatus{"Alt+Q", false, "Shortcut state is unavailable."}));

  state.desktop_settings.poison_for_test();
  store_desktop_settings(state, {"Alt+W", false, true, true});
  // A store through the poisoned settings lock is skipped, and a snapshot through it yields
  // defaults.
  EXPECT_EQ(snapshot_desktop_settings(state), DesktopSettings{});
  EXPECT_EQ(*state.desktop_settings.lock(), (DesktopSettings{"Alt+Q", false, true, true}))
      << "the new value is dropped";
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
