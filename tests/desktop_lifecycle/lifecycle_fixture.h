#pragma once
// An application handle wired to fakes, for the desktop lifecycle's tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_handle.h"
#include "fakes/fake_event_emitter.h"
#include "fakes/fake_event_loop.h"
#include "fakes/fake_global_shortcuts.h"
#include "fakes/fake_scheduling.h"
#include "fakes/fake_startup_registry.h"
#include "fakes/fake_tray.h"
#include "fakes/fake_window_host.h"

namespace snapveil::testing {

struct LifecycleFixture {
  LifecycleFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "snapveil-lifecycle-XXXXXX").string();
    config_home = mkdtemp(pattern.data());
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    app.lifecycle = std::make_shared<desktop_lifecycle::LifecycleState>();
    app.capture = std::make_shared<capture_overlay::CaptureState>();
    app.windows = windows;
    app.events = events;
    app.loop = loop;
    app.sleeper = sleeper;
    app.clock = clock;
    app.threads = threads;
    app.shortcuts = shortcuts;
    app.tray = tray;
    app.startup = startup;
    platform::WindowOptions main_window;
    main_window.label = "main";
    windows->windows.emplace_back("main", FakeWindow{main_window, true, false, true});
  }
  ~LifecycleFixture() { std::filesystem::remove_all(config_home); }

  desktop_lifecycle::LifecycleState& state() { return *app.lifecycle; }
  /** Puts a tray icon into the state that a notification area shows, or not. */
  std::shared_ptr<FakeTrayIcon> place_tray_icon(bool shown) {
    auto icon = std::make_shared<FakeTrayIcon>(platform::TrayIconOptions{}, &placed_icons);
    icon->is_shown = shown;
    *app.lifecycle->tray_icon.lock() = icon;
    return icon;
  }
  std::filesystem::path settings_path() const {
    return config_home / "com.snapveil.desktop" / "desktop-settings.json";
  }

  std::filesystem::path config_home;
  std::shared_ptr<FakeWindowHost> windows = std::make_shared<FakeWindowHost>();
  std::shared_ptr<FakeEventEmitter> events = std::make_shared<FakeEventEmitter>();
  std::shared_ptr<FakeEventLoop> loop = std::make_shared<FakeEventLoop>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>(clock.get());
  std::shared_ptr<FakeThreadSpawner> threads = std::make_shared<FakeThreadSpawner>();
  std::shared_ptr<FakeGlobalShortcuts> shortcuts = std::make_shared<FakeGlobalShortcuts>();
  std::shared_ptr<FakeTrayHost> tray = std::make_shared<FakeTrayHost>();
  std::shared_ptr<FakeStartupRegistry> startup = std::make_shared<FakeStartupRegistry>();
  app::AppHandle app;
  int placed_icons = 0;
};

class LifecycleTest : public ::testing::Test, public LifecycleFixture {};

}  // namespace snapveil::testing
