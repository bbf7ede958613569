#include "desktop_lifecycle/lifecycle_snapshots.h"

#include <utility>

#include "platform/tray.h"

namespace snapveil::desktop_lifecycle {

void store_desktop_settings(LifecycleState& state, DesktopSettings settings) {
  auto guard = state.desktop_settings.lock();
  if (guard.poisoned()) return;
  *guard = std::move(settings);
}

DesktopSettings snapshot_desktop_settings(LifecycleState& state) {
  auto guard = state.desktop_settings.lock();
  if (guard.poisoned()) return DesktopSettings{};
  return *guard;
}

ShortcutStatus snapshot_shortcut_status(LifecycleState& state) {
  std::string settings_text = snapshot_desktop_settings(state).capture_hotkey;
  auto guard = state.shortcut_registration.lock();
  if (guard.poisoned()) return {std::move(settings_text), false, kShortcutStateUnavailable};
  const ShortcutRegistration& registration = *guard;
  return {registration.registered_hotkey.value_or(settings_text), registration.registered_hotkey.has_value(),
          registration.last_error};
}

bool tray_icon_shown(LifecycleState& state) {
  auto guard = state.tray_icon.lock();
  return !guard.poisoned() && *guard && (*guard)->shown();
}

LifecycleSnapshot lifecycle_snapshot(LifecycleState& state, DesktopSettings settings, ShortcutStatus status) {
  return {std::move(settings), std::move(status), true, tray_icon_shown(state)};
}

void write_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

namespace {

const char* literal(bool value) { return value ? "true" : "false"; }

void append_settings(std::string& out, const DesktopSettings& settings) {
  out += "{\"captureHotkey\":";
  write_json_string(out, settings.capture_hotkey);
  out += ",\"closeToTray\":";
  out += literal(settings.close_to_tray);
  out += ",\"minimizeToTray\":";
  out += literal(settings.minimize_to_tray);
  out += ",\"launchAtStartup\":";
  out += literal(settings.launch_at_startup);
  out += '}';
}

void append_status(std::string& out, const ShortcutStatus& status) {
  out += "{\"shortcut\":";
  write_json_string(out, status.shortcut);
  out += ",\"registered\":";
  out += literal(status.registered);
  out += ",\"error\":";
  if (status.error)
    write_json_string(out, *status.error);
  else
    out += "null";
  out += '}';
}

}  // namespace

std::string write_desktop_settings_json(const DesktopSettings& settings) {
  std::string out;
  append_settings(out, settings);
  return out;
}

std::string write_shortcut_status_json(const ShortcutStatus& status) {
  std::string out;
  append_status(out, status);
  return out;
}

std::string write_lifecycle_snapshot_json(const LifecycleSnapshot& snapshot) {
  std::string out;
  out += "{\"settings\":";
  append_settings(out, snapshot.settings);
  out += ",\"shortcutStatus\":";
  append_status(out, snapshot.shortcut_status);
  out += ",\"startupSupported\":";
  out += literal(snapshot.startup_supported);
  out += ",\"trayIconShown\":";
  out += literal(snapshot.tray_icon_shown);
  out += '}';
  return out;
}

}  // namespace snapveil::desktop_lifecycle
