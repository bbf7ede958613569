#pragma once
// desktop-settings.json in the user's configuration folder: where it lives, the lenient
// load at start-up, the strict reader of its text, and the indented save.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "desktop_lifecycle/desktop_settings.h"
#include "desktop_lifecycle/lifecycle_handle.h"

namespace snapveil::desktop_lifecycle {

inline constexpr const char* kApplicationIdentifier = "com.snapveil.desktop";
inline constexpr const char* kSettingsFileName = "desktop-settings.json";

/** The settings file's path; its folder (and parents) created on every call. */
std::expected<std::filesystem::path, std::string> settings_file_path(const LifecycleHandle& app);

/** The settings of the file; the defaults for anything unreadable, "Ctrl+Shift+F10" for a refused shortcut alone. */
DesktopSettings load_desktop_settings(const std::filesystem::path& path);

/** Replaces the file with the indented form of `settings`, through a temporary file in the same folder. */
std::expected<void, std::string> save_desktop_settings(const std::filesystem::path& path,
                                                       const DesktopSettings& settings);

/** The indented file text: a member a line, two blanks in, no line feed after the closing brace. */
std::string write_desktop_settings_file_text(const DesktopSettings& settings);

/**
 * The strict reader of the file text: an object with the four keys once each (other keys
 * ignored) or an array of the four values; anything else, a byte-order mark included, is refused.
 * The error text is for diagnosis only.
 */
std::expected<DesktopSettings, std::string> parse_desktop_settings(std::string_view text);

}  // namespace snapveil::desktop_lifecycle
