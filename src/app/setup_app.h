#pragma once
// The setup routine that runs once on the loop's first event, right after the main
// window was created, and the running copy's answer to a second start. Both only
// sequence operations of the desktop lifecycle, reached through `SetupSteps`.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/second_start.h"
#include "desktop_lifecycle/desktop_settings.h"

namespace snapveil::app {

struct SetupSteps {
  /** desktop-settings.json in the settings folder, which is created when missing. */
  std::function<std::expected<std::filesystem::path, std::string>(const AppHandle&)> settings_file_path;
  /** The stored settings, or the defaults; never fails. */
  std::function<desktop_lifecycle::DesktopSettings(const std::filesystem::path&)> load_desktop_settings;
  /** Whether the program is registered to start with the session. */
  std::function<bool(const AppHandle&)> read_startup_registration;
  /** Makes a registration that is on start what this start would register. */
  std::function<void(const AppHandle&)> bring_startup_registration_up_to_date;
  std::function<void(desktop_lifecycle::LifecycleState&, const desktop_lifecycle::DesktopSettings&)>
      store_desktop_settings;
  /** The tray icon and its menu. */
  std::function<std::expected<void, std::string>(const AppHandle&)> build_tray;
  /** Thread body: waits, registers the capture shortcut, tells the main window. */
  std::function<void(AppHandle, std::string hotkey)> deferred_lifecycle_refresh;
  /** Unminimizes, shows and focuses `main` on behalf of another start (its startup id), ignoring failures. */
  std::function<void(const AppHandle&, const std::string& startup_id)> present_main_window;
};

/** True when an argument (the program path included) is exactly "--tray". */
bool has_tray_argument(const std::vector<std::string>& arguments);

/** The error carries only the failing step's message. */
std::expected<void, std::string> setup_app(const AppHandle& app, const std::vector<std::string>& arguments,
                                           const SetupSteps& steps);

/** Presents the main window with the new start's id unless it asked for the tray; the working directory is not used. */
void handle_second_instance(const AppHandle& app, const SecondStartMessage& start, const SetupSteps& steps);

}  // namespace snapveil::app
