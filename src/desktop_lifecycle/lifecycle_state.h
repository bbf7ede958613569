#pragma once
// The process-wide desktop state: tray icon, settings, shortcut registration and the
// quitting flag. Each part has its own lock; no code holds two of them at once.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/poisonable_mutex.h"
#include "desktop_lifecycle/desktop_settings.h"

namespace snapveil::platform {
class TrayIcon;
}

namespace snapveil::desktop_lifecycle {

struct ShortcutRegistration {
  std::optional<std::string> registered_hotkey;
  std::optional<std::string> last_error;
  std::optional<std::chrono::steady_clock::time_point> last_trigger;
};

struct LifecycleState {
  PoisonableMutex<std::shared_ptr<platform::TrayIcon>> tray_icon;
  PoisonableMutex<DesktopSettings> desktop_settings;
  PoisonableMutex<ShortcutRegistration> shortcut_registration;
  std::atomic<bool> exiting{false};
};

}  // namespace snapveil::desktop_lifecycle
