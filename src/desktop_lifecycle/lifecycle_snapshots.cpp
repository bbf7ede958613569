/*
 * Reads the settings, the shortcut registration and the tray icon from the shared lifecycle state
 * under their locks, with fallbacks when a lock is poisoned. It also writes these records as JSON.
 * The builders use ordered_json so that keys follow member order, and the writers pass indent -1
 * for compact output.
 */
#include "desktop_lifecycle/lifecycle_snapshots.h"

#include <utility>

#include "platform/tray.h"

namespace snapveil::desktop_lifecycle {

void store_desktop_settings(LifecycleState& state, DesktopSettings settings) {
  auto guard = state.desktop_settings.lock();
  // With a poisoned lock the write is dropped silently, and the caller is not told.
  if (guard.poisoned()) return;
  *guard = std::move(settings);
}

DesktopSettings snapshot_desktop_settings(LifecycleState& state) {
  auto guard = state.desktop_settings.lock();
  if (guard.poisoned()) return DesktopSettings{};
  return *guard;
}

ShortcutStatus snapshot_shortcut_status(LifecycleState& state) {
  // The settings copy is taken, and its lock released, before the registration lock is taken, so
  // the two locks are never held together.
  std::string settings_text = snapshot_desktop_settings(state).capture_hotkey;
  auto guard = state.shortcut_registration.lock();
  if (guard.poisoned()) return {std::move(settings_text), false, kShortcutStateUnavailable};
  const ShortcutRegistration& registration = *guard;
  // Without a registered hotkey, the settings text stands in with registered false: unregistered
  // settings "Ctrl+Shift+F10" give {"Ctrl+Shift+F10", false, last_error}.
  return {registration.registered_hotkey.value_or(settings_text), registration.registered_hotkey.has_value(),
          registration.last_error};
}

bool tray_icon_shown(LifecycleState& state) {
  auto guard = state.tray_icon.lock();
  // Short-circuits so that shown() is called only on an existing icon, and only while the lock is
  // held.
  return !guard.poisoned() && *guard && (*guard)->shown();
}

LifecycleSnapshot lifecycle_snapshot(LifecycleState& state, DesktopSettings settings, ShortcutStatus status) {
  return {std::move(settings), std::move(status), true, tray_icon_shown(state)};
}

nlohmann::ordered_json desktop_settings_object(const DesktopSettings& settings) {
  return {{"captureHotkey", settings.capture_hotkey},
          {"closeToTray", settings.close_to_tray},
          {"minimizeToTray", settings.minimize_to_tray},
          {"launchAtStartup", settings.launch_at_startup}};
}

std::string json_text(const nlohmann::ordered_json& value, int indent) {
  // The "replace" error handler substitutes invalid UTF-8 bytes instead of throwing; ensure_ascii
  // false keeps valid non-ASCII text as it is.
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

nlohmann::ordered_json shortcut_status_object(const ShortcutStatus& status) {
  return {{"shortcut", status.shortcut},
          {"registered", status.registered},
          {"error", status.error ? nlohmann::ordered_json(*status.error) : nlohmann::ordered_json(nullptr)}};
}

}  // namespace

std::string write_desktop_settings_json(const DesktopSettings& settings) {
  return json_text(desktop_settings_object(settings), -1);
}

std::string write_shortcut_status_json(const ShortcutStatus& status) {
  return json_text(shortcut_status_object(status), -1);
}

std::string write_lifecycle_snapshot_json(const LifecycleSnapshot& snapshot) {
  return json_text({{"settings", desktop_settings_object(snapshot.settings)},
                    {"shortcutStatus", shortcut_status_object(snapshot.shortcut_status)},
                    {"startupSupported", snapshot.startup_supported},
                    {"trayIconShown", snapshot.tray_icon_shown}},
                   -1);
}

}  // namespace snapveil::desktop_lifecycle
