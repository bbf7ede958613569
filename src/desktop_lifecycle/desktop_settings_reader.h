#pragma once
// Reads the `settings` argument of update_desktop_settings from the command's parsed
// arguments, in object or four-element array form, with the reader's messages.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop_lifecycle/desktop_settings.h"

namespace snapveil::desktop_lifecycle {

/** Members visited in byte order of their keys; a wrong type or the first missing key fails. */
std::expected<DesktopSettings, std::string> desktop_settings_from_object(const nlohmann::json& object);

/** Exactly a string and three booleans. */
std::expected<DesktopSettings, std::string> desktop_settings_from_array(const nlohmann::json& array);

/** An object or an array by the readers above; any other value is the wrong type for the record. */
std::expected<DesktopSettings, std::string> desktop_settings_from_value(const nlohmann::json& value);

}  // namespace snapveil::desktop_lifecycle
