/*
 * Builds DesktopSettings from a parsed JSON value in object or array form and reports the first
 * problem found. The object reader gathers each known field into an optional, skips unknown keys,
 * and checks for missing fields only after the loop. The array reader requires a string followed
 * by exactly three booleans.
 */
#include "desktop_lifecycle/desktop_settings_reader.h"

#include <optional>

#include "common/json_mismatch.h"

namespace snapveil::desktop_lifecycle {
namespace {

constexpr const char* kString = "a string";
constexpr const char* kBoolean = "a boolean";

}  // namespace

std::expected<DesktopSettings, std::string> desktop_settings_from_object(const nlohmann::json& object) {
  std::optional<std::string> hotkey;
  std::optional<bool> close_to_tray, minimize_to_tray, launch_at_startup;
  // nlohmann::json keeps members in a std::map: iteration is in byte order of the keys.
  for (const auto& [key, value] : object.items()) {
    // Points at the optional for a boolean field; it stays null for unknown keys, which are
    // skipped.
    std::optional<bool>* slot = nullptr;
    if (key == "captureHotkey") {
      // Types are checked as each key is visited, so when "captureHotkey" has the wrong type and
      // "closeToTray" is absent, the type error is the one reported.
      if (!value.is_string()) return std::unexpected(invalid_type_message(value, kString));
      hotkey = value.get<std::string>();
      continue;
    }
    if (key == "closeToTray") slot = &close_to_tray;
    if (key == "minimizeToTray") slot = &minimize_to_tray;
    if (key == "launchAtStartup") slot = &launch_at_startup;
    if (!slot) continue;
    if (!value.is_boolean()) return std::unexpected(invalid_type_message(value, kBoolean));
    *slot = value.get<bool>();
  }
  // Missing fields are reported in this fixed order; the first one absent is named.
  if (!hotkey) return std::unexpected(std::string("missing field `captureHotkey`"));
  if (!close_to_tray) return std::unexpected(std::string("missing field `closeToTray`"));
  if (!minimize_to_tray) return std::unexpected(std::string("missing field `minimizeToTray`"));
  if (!launch_at_startup) return std::unexpected(std::string("missing field `launchAtStartup`"));
  return DesktopSettings{std::move(*hotkey), *close_to_tray, *minimize_to_tray, *launch_at_startup};
}

std::expected<DesktopSettings, std::string> desktop_settings_from_array(const nlohmann::json& array) {
  // Reached only when every earlier element has the right type, so the number equals the array's
  // size: ["Ctrl+X", true] fails with "invalid length 2".
  auto too_short = [](size_t n) {
    return std::unexpected("invalid length " + std::to_string(n) + ", expected struct DesktopSettings with 4 elements");
  };
  DesktopSettings settings;
  if (array.size() < 1) return too_short(0);
  if (!array[0].is_string()) return std::unexpected(invalid_type_message(array[0], kString));
  settings.capture_hotkey = array[0].get<std::string>();
  bool* switches[] = {&settings.close_to_tray, &settings.minimize_to_tray, &settings.launch_at_startup};
  for (size_t index = 1; index <= 3; ++index) {
    if (array.size() <= index) return too_short(index);
    if (!array[index].is_boolean()) return std::unexpected(invalid_type_message(array[index], kBoolean));
    *switches[index - 1] = array[index].get<bool>();
  }
  // The excess length is checked only after the first four elements are valid, so a five-element
  // array with a number at index 1 reports the type error.
  if (array.size() > 4)
    return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  return settings;
}

std::expected<DesktopSettings, std::string> desktop_settings_from_value(const nlohmann::json& value) {
  if (value.is_object()) return desktop_settings_from_object(value);
  if (value.is_array()) return desktop_settings_from_array(value);
  return std::unexpected(invalid_type_message(value, "struct DesktopSettings"));
}

}  // namespace snapveil::desktop_lifecycle
