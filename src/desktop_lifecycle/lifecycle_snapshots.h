#pragma once
// The records the desktop side sends to the page, the accessors of the settings and the
// shortcut status in LifecycleState, and the compact JSON writers.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop_lifecycle/desktop_settings.h"
#include "desktop_lifecycle/lifecycle_state.h"

namespace snapveil::desktop_lifecycle {

struct ShortcutStatus {
  std::string shortcut;
  bool registered = false;
  std::optional<std::string> error;

  bool operator==(const ShortcutStatus&) const = default;
};

struct LifecycleSnapshot {
  DesktopSettings settings;
  ShortcutStatus shortcut_status;
  bool startup_supported = true;
  // Whether a notification area shows the tray icon: without one, closing and minimizing
  // keep the window in the taskbar, and the page says why the tray switches do nothing.
  bool tray_icon_shown = false;

  bool operator==(const LifecycleSnapshot&) const = default;
};

inline constexpr const char* kShortcutStateUnavailable = "Shortcut state is unavailable.";

/** Makes `settings` the current settings; dropped when the settings lock is poisoned. */
void store_desktop_settings(LifecycleState& state, DesktopSettings settings);

/** A copy of the current settings; the defaults when the settings lock is poisoned. */
DesktopSettings snapshot_desktop_settings(LifecycleState& state);

/** The registration as the page sees it, read after the settings (never both locks at once). */
ShortcutStatus snapshot_shortcut_status(LifecycleState& state);

/** Whether a notification area shows the icon now; false before the icon exists or with its lock poisoned. */
bool tray_icon_shown(LifecycleState& state);

/** The snapshot of the current settings with `status`, and whether the tray icon is shown. */
LifecycleSnapshot lifecycle_snapshot(LifecycleState& state, DesktopSettings settings, ShortcutStatus status);

/** The settings as their JSON object, keys in member order. */
nlohmann::ordered_json desktop_settings_object(const DesktopSettings& settings);

/**
 * `value` as JSON text: compact with `indent` -1, else one member a line; only what JSON
 * requires is escaped (lower-case hex), UTF-8 kept as it is and invalid bytes replaced.
 */
std::string json_text(const nlohmann::ordered_json& value, int indent);

/** The compact JSON forms: keys in member order, every key written, no blank or line break. */
std::string write_desktop_settings_json(const DesktopSettings& settings);
std::string write_shortcut_status_json(const ShortcutStatus& status);
std::string write_lifecycle_snapshot_json(const LifecycleSnapshot& snapshot);

}  // namespace snapveil::desktop_lifecycle
