/*
 * Tests how window and run events are handled and how exit_application ends the program. A
 * decision table covers close and resize events on the main window, across the tray settings,
 * minimized state, exiting flag and whether a tray icon is shown. Each row checks whether the
 * close was prevented, whether the window was hidden or minimized, whether the exiting flag was
 * set and whether the capture shortcut survived. Further tests cover a failed minimized query,
 * closing a capture overlay, the run-exit event and the order of exit steps, including a poisoned
 * tray lock.
 */
#include "desktop_lifecycle/window_events.h"

#include "desktop_lifecycle/capture_shortcut.h"
#include "desktop_lifecycle/exit_application.h"
#include "desktop_lifecycle/lifecycle_fixture.h"

namespace snapveil::desktop_lifecycle {
namespace {

using Kind = platform::WindowEventKind;
using platform::CloseDecision;

// One row: the inputs (window label, event kind, the two tray settings, minimized, exiting and
// tray_shown), then the expected effects.
struct Decision {
  const char* name;
  std::string label;
  Kind kind;
  bool close_to_tray, minimize_to_tray, minimized, exiting;
  bool prevented, hidden, exiting_after, shortcut_kept;
  // Defaults to a shown icon; only the rows that test a missing icon give these two trailing
  // values.
  bool tray_shown = true;
  bool minimized_after = false;
};

TEST(WindowEvents, DecisionTable) {
  // When the main window is closed to the tray, it is hidden only if the icon is shown; otherwise
  // the close is still prevented but the window is minimized. A close without the tray setting
  // proceeds, sets exiting and withdraws the shortcut. Resize events never prevent anything, and a
  // label that is only close to "main" is ignored.
  const Decision table[] = {
      {"close to tray hides", "main", Kind::close_requested, true, false, false, false, true, true, false, true},
      {"close without tray ends", "main", Kind::close_requested, false, false, false, false, false, false, true, false},
      {"close while exiting ends", "main", Kind::close_requested, true, false, false, true, false, false, true, false},
      {"minimize to tray hides", "main", Kind::resized, true, true, true, false, false, true, false, true},
      {"restored window stays", "main", Kind::resized, true, true, false, false, false, false, false, true},
      {"minimize without tray", "main", Kind::resized, true, false, true, false, false, false, false, true},
      {"minimize while exiting", "main", Kind::resized, true, true, true, true, false, false, true, true},
      {"other window", "mainx", Kind::close_requested, true, true, true, false, false, false, false, true},
      {"other event", "main", Kind::destroyed, false, true, true, false, false, false, false, true},
      {"close to tray without a shown icon minimizes", "main", Kind::close_requested, true, false, false, false, true,
       false, false, true, false, true},
      {"close without tray ends also without an icon", "main", Kind::close_requested, false, false, false, false, false,
       false, true, false, false},
      {"minimize to tray without a shown icon stays minimized", "main", Kind::resized, true, true, true, false, false,
       false, false, true, false, true},
  };
  for (const auto& d : table) {
    SCOPED_TRACE(d.name);
    testing::LifecycleFixture f;
    store_desktop_settings(*f.app.lifecycle, {"Ctrl+Shift+F10", d.close_to_tray, d.minimize_to_tray, false});
    apply_capture_shortcut(f.app, "Ctrl+Shift+F10");
    f.windows->find("main")->minimized = d.minimized;
    f.app.lifecycle->exiting.store(d.exiting);
    f.place_tray_icon(d.tray_shown);
    // prevent stops the window from closing; proceed lets it close.
    EXPECT_EQ(handle_window_event(f.app, {d.label, d.kind}) == CloseDecision::prevent, d.prevented);
    EXPECT_EQ(!f.windows->find("main")->visible, d.hidden);
    EXPECT_EQ(f.app.lifecycle->exiting.load(), d.exiting_after);
    EXPECT_EQ(!f.shortcuts->registered.empty(), d.shortcut_kept);
    // Minimization is checked only for close rows: the window ends up minimized when it started
    // that way or the row expects it to be minimized.
    if (d.kind == Kind::close_requested) {
      EXPECT_EQ(f.windows->find("main")->minimized, d.minimized || d.minimized_after);
    }
  }
}

// With no windows known, asking whether main is minimized fails, and the handler requests nothing
// at all.
TEST(WindowEvents, FailedMinimizedQueryDoesNotHide) {
  testing::LifecycleFixture f;
  store_desktop_settings(*f.app.lifecycle, {"Ctrl+Shift+F10", true, true, false});
  f.windows->windows.clear();
  handle_window_event(f.app, {"main", Kind::resized});
  EXPECT_EQ(f.windows->requests, std::vector<std::string>{});
}

// Closing any one overlay clears the active capture and closes every overlay, leaving only main,
// while the close itself proceeds.
TEST(WindowEvents, ClosingAnOverlayEndsTheCapture) {
  testing::LifecycleFixture f;
  f.windows->windows.emplace_back("capture-overlay-0", testing::FakeWindow{});
  f.windows->windows.emplace_back("capture-overlay-1", testing::FakeWindow{});
  f.app.capture->capture_active.store(true);
  EXPECT_EQ(handle_window_event(f.app, {"capture-overlay-1", Kind::close_requested}), CloseDecision::proceed);
  EXPECT_FALSE(f.app.capture->capture_active.load());
  EXPECT_EQ(f.windows->window_labels(), std::vector<std::string>{"main"});
}

// The ready event leaves the shortcut in place; the exit event unregisters it and clears the
// recorded hotkey.
TEST(WindowEvents, RunExitWithdrawsTheShortcut) {
  testing::LifecycleFixture f;
  apply_capture_shortcut(f.app, "Ctrl+Shift+F10");
  handle_run_event(f.app, platform::RunEvent::ready);
  EXPECT_FALSE(f.shortcuts->registered.empty());
  handle_run_event(f.app, platform::RunEvent::exit);
  EXPECT_TRUE(f.shortcuts->registered.empty());
  EXPECT_FALSE(f.app.lifecycle->shortcut_registration.lock()->registered_hotkey);
}

TEST(ExitApplication, EndsInOrder) {
  for (bool poisoned_tray : {false, true}) {
    SCOPED_TRACE(poisoned_tray ? "poisoned tray lock" : "tray lock fine");
    testing::LifecycleFixture f;
    apply_capture_shortcut(f.app, "Ctrl+Shift+F10");
    f.windows->windows.emplace_back("capture-overlay-0", testing::FakeWindow{});
    *f.app.lifecycle->tray_icon.lock() =
        std::make_shared<testing::FakeTrayIcon>(platform::TrayIconOptions{}, &f.tray->icons_alive);
    // A poisoned tray lock must not stop the other exit steps; only the stored icon is left alive.
    if (poisoned_tray) f.app.lifecycle->tray_icon.poison_for_test();

    exit_application(f.app);
    EXPECT_TRUE(f.app.lifecycle->exiting.load());
    EXPECT_TRUE(f.shortcuts->registered.empty());
    EXPECT_EQ(f.windows->window_labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(f.tray->icons_alive, poisoned_tray ? 1 : 0);
    EXPECT_EQ(f.loop->exit_requests, std::vector<int>{0});
  }
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
