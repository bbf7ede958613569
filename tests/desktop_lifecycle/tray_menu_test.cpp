/*
 * Tests the tray builder: which menu entries and icon options it builds from the stored settings,
 * how it words a failed build, what each menu item and icon click does, and how a change in the
 * icon's visibility reaches the page. Each test builds through the fixture's fakes, then calls the
 * callbacks stored in the fake icon's options directly. It then reads back the window requests,
 * sent events, queued threads and loop exit codes those callbacks leave behind.
 */
#include "desktop_lifecycle/tray_menu.h"

#include "desktop_lifecycle/lifecycle_fixture.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"

namespace snapveil::desktop_lifecycle {
namespace {

using Kind = platform::TrayIconEvent::Kind;
using platform::TrayButton;
using platform::TrayButtonState;

class TrayMenu : public testing::LifecycleTest {
 protected:
  // Builds the tray on the fixture's app and returns the icon the fake tray host made last, taken
  // from its weak pointer. A failed build is only an EXPECT, so the pointer may be empty and
  // callers must still check it.
  std::shared_ptr<testing::FakeTrayIcon> built() {
    EXPECT_TRUE(build_tray(app));
    return tray->last_icon.lock();
  }
};

TEST_F(TrayMenu, BuildsTheMenuAndIconWithTheStoredShortcut) {
  // The fields are hotkey, close to tray, minimize to tray and launch at startup. The lower-case
  // hotkey shows up unchanged in the tooltip, so the tooltip uses the stored text as it is.
  store_desktop_settings(state(), {"ctrl+alt+k", true, false, false});
  auto icon = built();
  ASSERT_TRUE(icon);
  auto* menu = dynamic_cast<testing::FakeTrayMenu*>(icon->options.menu.get());
  ASSERT_TRUE(menu);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& e : menu->entries) entries.emplace_back(e.id, e.text);
  // The empty id and text pair is the separator between Settings and Exit.
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"tray_open", "Open Snapveil"},
                                                                       {"tray_capture", "Capture screenshot"},
                                                                       {"tray_settings", "Settings"},
                                                                       {"", ""},
                                                                       {"tray_exit", "Exit Snapveil"}}));
  EXPECT_EQ(icon->options.id, "snapveil-tray");
  EXPECT_EQ(icon->options.tooltip, "Snapveil \u2014 Press ctrl+alt+k to capture");
  EXPECT_FALSE(icon->options.menu_on_left_click);
  // The lifecycle state holds the same shared pointer as the one returned, which keeps the icon
  // alive after the test's copy is gone.
  EXPECT_EQ(*state().tray_icon.lock(), icon);
}

TEST_F(TrayMenu, FailuresAndAPoisonedLock) {
  tray->menu_failure = "no menu";
  // Each failure comes back as an unexpected string with the fake's message after a fixed prefix,
  // one prefix for the menu and another for the icon.
  EXPECT_EQ(build_tray(app), std::unexpected(std::string("Could not build tray menu: no menu")));
  tray->menu_failure.reset();
  tray->icon_failure = "no tray";
  EXPECT_EQ(build_tray(app), std::unexpected(std::string("Could not create desktop system tray icon: no tray")));
  tray->icon_failure.reset();
  // With the state's icon lock poisoned, the build still reports success but cannot store the
  // icon, so the icon dies with the last local reference.
  state().tray_icon.poison_for_test();
  EXPECT_TRUE(build_tray(app));
  EXPECT_EQ(tray->icons_alive, 0) << "the new icon is released, not stored";
}

TEST_F(TrayMenu, ItemsDoTheirWork) {
  auto icon = built();
  windows->find("main")->visible = false;
  windows->find("main")->minimized = true;
  // A hidden, minimized main window is brought back by unminimize, then show, then focus, in that
  // order.
  icon->options.on_menu("tray_open");
  EXPECT_EQ(windows->requests, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));

  windows->requests.clear();
  // Settings brings the window back the same way and also sends one open-settings event whose
  // payload is JSON null.
  icon->options.on_menu("tray_settings");
  EXPECT_EQ(windows->requests, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  ASSERT_EQ(events->sent.size(), 1u);
  EXPECT_EQ(events->sent[0].event, "snapveil:open-settings");
  EXPECT_EQ(events->sent[0].payload_json, "null");

  // Capture does not run inline; it queues exactly one task on the thread spawner, and running it
  // with the fixture's default displays sends no further event.
  icon->options.on_menu("tray_capture");
  ASSERT_EQ(threads->pending.size(), 1u);
  threads->run_all();
  EXPECT_EQ(events->sent.size(), 1u) << "a failed capture from the tray is dropped";

  windows->requests.clear();
  // An id that no entry matches does nothing to the windows.
  icon->options.on_menu("tray_unknown");
  EXPECT_TRUE(windows->requests.empty());

  // Dropping the test's reference first and calling through the host's last icon shows that the
  // state alone kept it alive. Exit asks the loop to end with code 0 and releases that icon.
  icon.reset();
  tray->last_icon.lock()->options.on_menu("tray_exit");
  EXPECT_EQ(loop->exit_requests, std::vector<int>{0});
  EXPECT_EQ(tray->icons_alive, 0);
}

TEST_F(TrayMenu, OnlyLeftReleaseAndLeftDoubleClickShowTheWindow) {
  auto icon = built();
  // Only a left-button release and a left double-click bring the window back. A left press, other
  // buttons, and enter, move and leave events do nothing.
  const std::pair<platform::TrayIconEvent, bool> cases[] = {
      {{Kind::click, TrayButton::left, TrayButtonState::down}, false},
      {{Kind::click, TrayButton::left, TrayButtonState::up}, true},
      {{Kind::double_click, TrayButton::left, TrayButtonState::up}, true},
      {{Kind::click, TrayButton::right, TrayButtonState::up}, false},
      {{Kind::double_click, TrayButton::middle, TrayButtonState::up}, false},
      {{Kind::enter, TrayButton::left, TrayButtonState::up}, false},
      {{Kind::move, TrayButton::left, TrayButtonState::up}, false},
      {{Kind::leave, TrayButton::left, TrayButtonState::up}, false},
  };
  for (const auto& [event, shows] : cases) {
    windows->requests.clear();
    icon->options.on_icon_event(event);
    // The kind and button are streamed as numbers so a failing row can be told apart.
    EXPECT_EQ(!windows->requests.empty(), shows) << static_cast<int>(event.kind) << static_cast<int>(event.button);
  }
}

TEST_F(TrayMenu, PresenceReachesThePageAndAHiddenWindowComesBackMinimized) {
  auto icon = built();
  windows->find("main")->visible = false;  // hidden in the tray (or started with --tray)
  icon->is_shown = false;
  // A hidden tray icon sends lifecycle-updated with trayIconShown false and startupSupported true.
  // The hidden main window is then minimized and shown, so it comes back to the taskbar instead of
  // staying unreachable.
  icon->options.on_shown_changed(false);
  ASSERT_EQ(events->sent.size(), 1u);
  EXPECT_EQ(events->sent[0].event, "snapveil:lifecycle-updated");
  EXPECT_NE(events->sent[0].payload_json.find(R"("startupSupported":true,"trayIconShown":false})"), std::string::npos);
  EXPECT_EQ(windows->requests, (std::vector<std::string>{"minimize main", "show main"}));

  windows->requests.clear();
  icon->is_shown = true;
  // A shown icon only updates the page; the payload carries trayIconShown true.
  icon->options.on_shown_changed(true);
  EXPECT_NE(events->sent.back().payload_json.find(R"("trayIconShown":true})"), std::string::npos);
  EXPECT_TRUE(windows->requests.empty()) << "a tray that appears leaves the window as it is";

  windows->find("main")->visible = false;
  // Once the exiting flag is set, a vanished icon no longer restores the window.
  state().exiting.store(true);
  icon->options.on_shown_changed(false);
  EXPECT_TRUE(windows->requests.empty()) << "nothing comes back while the program ends";
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
