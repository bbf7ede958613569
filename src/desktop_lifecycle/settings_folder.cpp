/*
 * Computes the settings file path from the given environment values and creates its folder.
 */
#include "desktop_lifecycle/settings_folder.h"

#include <system_error>

namespace snapveil::desktop_lifecycle {

std::expected<std::filesystem::path, std::string> settings_file_path_from(
    const std::optional<std::string>& xdg_config_home, const std::optional<std::string>& home) {
  std::filesystem::path base;
  // Only an absolute value counts: XDG_CONFIG_HOME "cfg" with HOME "/home/u" gives
  // /home/u/.config/com.snapveil.desktop/desktop-settings.json.
  if (xdg_config_home && !xdg_config_home->empty() && xdg_config_home->front() == '/') {
    base = *xdg_config_home;
  } else if (home && !home->empty() && home->front() == '/') {
    base = std::filesystem::path(*home) / ".config";
  } else {
    return std::unexpected(std::string(kSettingsFolderNotLocated));
  }
  std::filesystem::path folder = base / "com.snapveil.desktop";
  std::error_code error;
  // create_directories succeeds quietly on an existing folder; is_directory refuses a path taken
  // by something else.
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    return std::unexpected(std::string(kSettingsFolderNotCreated));
  }
  return folder / "desktop-settings.json";
}

}  // namespace snapveil::desktop_lifecycle
