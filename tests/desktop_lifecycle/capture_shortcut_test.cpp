/*
 * Tests apply_capture_shortcut, which normalises the shortcut text, registers it, records the
 * outcome in the shared shortcut registration and updates the tray tooltip. It also tests the
 * press handler it installs, which debounces presses and queues a capture on a worker thread.
 * LifecycleTest supplies fakes for shortcuts, tray, clock, threads, sleeper and events. Tests
 * drive presses by calling the registered handler directly and read back the calls, queued threads
 * and sent events. The last test covers deferred_lifecycle_refresh at startup.
 */
#include "desktop_lifecycle/capture_shortcut.h"

#include "desktop_lifecycle/lifecycle_fixture.h"
#include "desktop_lifecycle/startup_refresh.h"

namespace snapveil::desktop_lifecycle {
namespace {

using namespace std::chrono_literals;

class CaptureShortcut : public testing::LifecycleTest {
 protected:
  // Calls the handler of the first registered shortcut with a press; a given server_time stamps
  // when the press was made.
  void press(std::optional<uint32_t> server_time = std::nullopt) {
    shortcuts->registered.begin()->second({}, {platform::ShortcutEvent::Kind::pressed, server_time});
  }
  // Stores the icon in the shared state so apply_capture_shortcut has a tooltip to set.
  std::shared_ptr<testing::FakeTrayIcon> give_tray_icon() {
    auto icon = std::make_shared<testing::FakeTrayIcon>(platform::TrayIconOptions{}, &tray->icons_alive);
    *state().tray_icon.lock() = icon;
    return icon;
  }
};

TEST_F(CaptureShortcut, RegistersOnceAndSetsTheTooltip) {
  auto icon = give_tray_icon();
  EXPECT_EQ(apply_capture_shortcut(app, "Ctrl+Shift+F10"), (ShortcutStatus{"Ctrl+Shift+F10", true, std::nullopt}));
  EXPECT_EQ(icon->options.tooltip, "Snapveil \u2014 Press Ctrl+Shift+F10 to capture");
  // A stale error that reapplying the same shortcut must clear.
  state().shortcut_registration.lock()->last_error = "old";

  icon->options.tooltip = "untouched";
  // Spacing and case are normalised, so this names the shortcut that is already registered.
  EXPECT_EQ(apply_capture_shortcut(app, " ctrl + shift + f10 "),
            (ShortcutStatus{"Ctrl+Shift+F10", true, std::nullopt}));
  EXPECT_EQ(shortcuts->calls, (std::vector<std::string>{"unregister all", "register Ctrl+Shift+F10"}))
      << "the same shortcut is not registered again";
  EXPECT_EQ(icon->options.tooltip, "untouched");
  EXPECT_FALSE(state().shortcut_registration.lock()->last_error);
}

TEST_F(CaptureShortcut, RefusedTextKeepsTheEarlierRegistration) {
  apply_capture_shortcut(app, "Ctrl+Shift+F10");
  const std::string message = "Include at least one modifier key (Ctrl, Alt, Shift, or Super) and a key.";
  // Refused text is echoed back exactly as given, leading space included, and the earlier shortcut
  // stays registered.
  EXPECT_EQ(apply_capture_shortcut(app, " Ctrl"), (ShortcutStatus{" Ctrl", false, message}));
  auto registration = state().shortcut_registration.lock();
  EXPECT_EQ(registration->registered_hotkey, "Ctrl+Shift+F10");
  EXPECT_EQ(registration->last_error, message);
  EXPECT_TRUE(shortcuts->registered.contains("Ctrl+Shift+F10"));
}

TEST_F(CaptureShortcut, ShortcutHeldElsewhereLeavesNothingRegistered) {
  auto icon = give_tray_icon();
  apply_capture_shortcut(app, "Ctrl+Shift+F10");
  shortcuts->held_elsewhere = {"Alt+KeyQ"};
  // alt+q is normalised to Alt+Q. Registration unregisters everything first, so failing here
  // leaves no shortcut registered at all.
  auto status = apply_capture_shortcut(app, "alt+q");
  EXPECT_EQ(status,
            (ShortcutStatus{"Alt+Q", false,
                            "Could not register Alt+Q (it may already be in use by the desktop or another app): "
                            "HotKey already registered: Alt+KeyQ"}));
  EXPECT_TRUE(shortcuts->registered.empty());
  EXPECT_FALSE(state().shortcut_registration.lock()->registered_hotkey);
  EXPECT_EQ(icon->options.tooltip, "Snapveil \u2014 Press Ctrl+Shift+F10 to capture")
      << "tooltip still names the old one";
}

TEST_F(CaptureShortcut, PoisonedRegistrationIsNotWrittenButStillRegisters) {
  state().shortcut_registration.poison_for_test();
  EXPECT_EQ(apply_capture_shortcut(app, "Ctrl+Shift+F10"), (ShortcutStatus{"Ctrl+Shift+F10", true, std::nullopt}));
  EXPECT_EQ(apply_capture_shortcut(app, "Ctrl+Shift+F10").registered, true);
  // A poisoned registration cannot tell what is already registered, so each call registers again.
  EXPECT_EQ(std::ranges::count(shortcuts->calls, std::string("register Ctrl+Shift+F10")), 2)
      << "without a readable record the shortcut is registered again";
}

TEST_F(CaptureShortcut, DebouncesPressesOnTheMonotonicClock) {
  // A press within 400 ms of the last accepted one is dropped. Time runs from the last accepted
  // press, not the last press. In {0, 300, 450}, the press at 300 is dropped, but 450 is 450 ms
  // after 0 and is taken. Exactly 400 ms is enough, as {0, 400} shows.
  const std::vector<std::pair<std::vector<int>, size_t>> cases = {
      {{0, 300, 450}, 2},
      {{0, 399}, 1},
      {{0, 400}, 2},
      {{0, 100, 200, 300, 400}, 2},
  };
  apply_capture_shortcut(app, "Ctrl+Shift+F10");
  for (const auto& [times, captures] : cases) {
    // Each case starts clean, with no remembered trigger and no queued captures.
    state().shortcut_registration.lock()->last_trigger.reset();
    threads->pending.clear();
    auto start = clock->current;
    for (int t : times) {
      clock->current = start + std::chrono::milliseconds(t);
      press();
    }
    EXPECT_EQ(threads->pending.size(), captures) << "presses at " << ::testing::PrintToString(times);
    // Moves well past the window so the next case is not debounced against this one.
    clock->advance(10s);
  }
}

TEST_F(CaptureShortcut, DebouncesStampedPressesOnWhenTheyWereMade) {
  // {handled at, stamped at} in ms: a press waits in the queue while the program is busy.
  const std::vector<std::pair<std::vector<std::pair<int, uint32_t>>, size_t>> cases = {
      {{{120, 1000}, {450, 1450}}, 2},  // the first was handled late, the second at once
      {{{0, 1000}, {500, 1100}}, 1},    // made 100 ms apart, the second handled late
  };
  apply_capture_shortcut(app, "Ctrl+Shift+F10");
  for (const auto& [presses, captures] : cases) {
    state().shortcut_registration.lock()->last_trigger.reset();
    threads->pending.clear();
    auto start = clock->current;
    for (auto [handled, stamp] : presses) {
      clock->current = start + std::chrono::milliseconds(handled);
      press(stamp);
    }
    EXPECT_EQ(threads->pending.size(), captures) << "presses " << ::testing::PrintToString(presses);
    clock->advance(10s);
  }
}

TEST_F(CaptureShortcut, IgnoresReleasesExitingPoisonAndABackwardClock) {
  apply_capture_shortcut(app, "Ctrl+Shift+F10");
  auto& handler = shortcuts->registered.begin()->second;
  // A release starts no capture.
  handler({}, {platform::ShortcutEvent::Kind::released, 5000});
  EXPECT_TRUE(threads->pending.empty());

  clock->advance(1000ms);
  press();
  ASSERT_EQ(threads->pending.size(), 1u);
  clock->current -= 500ms;
  press();
  EXPECT_EQ(threads->pending.size(), 1u) << "an earlier clock reading counts as no time passed";

  clock->advance(2000ms);
  // While the program is exiting, presses are ignored.
  state().exiting.store(true);
  press();
  EXPECT_EQ(threads->pending.size(), 1u);

  state().exiting.store(false);
  // A poisoned registration also makes the handler drop the press.
  state().shortcut_registration.poison_for_test();
  press();
  EXPECT_EQ(threads->pending.size(), 1u);
}

TEST_F(CaptureShortcut, AcceptedPressStartsACaptureThatReportsFailures) {
  apply_capture_shortcut(app, "Ctrl+Shift+F10");
  press();
  ASSERT_EQ(threads->pending.size(), 1u);
  app.capture->capture_active.store(false);
  threads->run_all();  // no display source: the capture fails and the page is told
  ASSERT_FALSE(events->sent.empty());
  EXPECT_EQ(events->sent.back().target, "main");
  EXPECT_EQ(events->sent.back().event, "snapveil:capture-error");
}

TEST_F(CaptureShortcut, StartupRefreshRegistersAfter120msAndTellsThePage) {
  store_desktop_settings(state(), {"ctrl+shift+f10", false, true, false});
  // Waits 120 ms through the fake sleeper, then applies the hotkey and sends one lifecycle-updated
  // event to main with the stored settings and the shortcut status.
  deferred_lifecycle_refresh(app, "ctrl+shift+f10");
  EXPECT_EQ(sleeper->sleeps, (std::vector<std::chrono::milliseconds>{120ms}));
  ASSERT_EQ(events->sent.size(), 1u);
  EXPECT_EQ(events->sent[0].target, "main");
  EXPECT_EQ(events->sent[0].event, "snapveil:lifecycle-updated");
  // trayIconShown is false because this test gives the state no tray icon.
  EXPECT_EQ(
      events->sent[0].payload_json,
      R"({"settings":{"captureHotkey":"ctrl+shift+f10","closeToTray":false,"minimizeToTray":true,"launchAtStartup":false},)"
      R"("shortcutStatus":{"shortcut":"Ctrl+Shift+F10","registered":true,"error":null},"startupSupported":true,"trayIconShown":false})");
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
