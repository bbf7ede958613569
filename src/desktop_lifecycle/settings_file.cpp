/*
 * Locates, loads and saves the desktop settings file. settings_file_path builds the folder from
 * the user configuration home. load_desktop_settings reads the whole file and hands the text to
 * the strict parse_desktop_settings, falling back to defaults. save_desktop_settings serializes
 * with json_text and swaps the file in with replace_file.
 */
#include "desktop_lifecycle/settings_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "common/replace_file.h"
#include "desktop_lifecycle/hotkey_validation.h"
#include "desktop_lifecycle/lifecycle_snapshots.h"
#include "platform/xdg_paths.h"

namespace snapveil::desktop_lifecycle {
std::expected<std::filesystem::path, std::string> settings_file_path(const LifecycleHandle& /*app*/) {
  auto config_home = platform::user_config_home();
  if (!config_home) return std::unexpected(std::string("Could not locate Snapveil settings directory."));
  std::filesystem::path folder = *config_home / kApplicationIdentifier;
  std::error_code error;
  // With an error_code neither call throws; is_directory also refuses a path that exists as
  // something other than a folder.
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error))
    return std::unexpected(std::string("Could not create Snapveil settings directory."));
  return folder / kSettingsFileName;
}

DesktopSettings load_desktop_settings(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return DesktopSettings{};
  std::string text;
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return DesktopSettings{};
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // bad() catches a read that failed partway; reaching the end of the file alone does not set
    // it.
    if (file.bad()) return DesktopSettings{};
  } catch (const std::exception&) {
    return DesktopSettings{};
  }
  auto settings = parse_desktop_settings(text);
  if (!settings) return DesktopSettings{};
  // Only a refused shortcut is replaced; the three switches read from the file are kept.
  if (!validate_hotkey(settings->capture_hotkey)) settings->capture_hotkey = kDefaultCaptureHotkey;
  return *settings;
}

std::string write_desktop_settings_file_text(const DesktopSettings& settings) {
  return json_text(desktop_settings_object(settings), 2);
}

std::expected<void, std::string> save_desktop_settings(const std::filesystem::path& path,
                                                       const DesktopSettings& settings) {
  std::string text;
  try {
    text = write_desktop_settings_file_text(settings);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("Could not serialize Snapveil settings."));
  }
  if (!replace_file(path, text)) return std::unexpected(std::string("Could not save Snapveil settings."));
  return {};
}

}  // namespace snapveil::desktop_lifecycle
