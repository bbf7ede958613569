#pragma once
// Where desktop-settings.json lives: $XDG_CONFIG_HOME (when absolute) or $HOME/.config,
// joined with the application identifier; the folder and its parents are created.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace snapveil::desktop_lifecycle {

inline constexpr const char* kSettingsFolderNotLocated = "Could not locate Snapveil settings directory.";
inline constexpr const char* kSettingsFolderNotCreated = "Could not create Snapveil settings directory.";

/** The environment values are passed in; none stands for an unset variable. */
std::expected<std::filesystem::path, std::string> settings_file_path_from(
    const std::optional<std::string>& xdg_config_home, const std::optional<std::string>& home);

}  // namespace snapveil::desktop_lifecycle
