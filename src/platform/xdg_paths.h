#pragma once
// The user's configuration folder by the XDG base-directory rules.

#include <expected>
#include <filesystem>
#include <string>

namespace snapveil::platform {

/** `$XDG_CONFIG_HOME` when absolute, else the home folder joined with ".config". */
std::expected<std::filesystem::path, std::string> user_config_home();

/** The running executable's full path. */
std::expected<std::filesystem::path, std::string> current_executable_path();

}  // namespace snapveil::platform
