#pragma once
// An application handle wired to fakes, for the desktop lifecycle's tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fakes/fake_program.h"

namespace snapveil::testing {

struct LifecycleFixture : FakeProgram<> {
  LifecycleFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "snapveil-lifecycle-XXXXXX").string();
    config_home = mkdtemp(pattern.data());
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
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
  std::filesystem::path settings_path() const { return config_home / "com.snapveil.desktop" / "desktop-settings.json"; }

  std::filesystem::path config_home;
  int placed_icons = 0;
};

class LifecycleTest : public ::testing::Test, public LifecycleFixture {};

}  // namespace snapveil::testing
