#pragma once
// The process-wide desktop state: tray icon, settings, shortcut registration, the main
// page's rest and the quitting flag. Each part has its own lock; no code holds two of them at once.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/poisonable_mutex.h"
#include "desktop_lifecycle/desktop_settings.h"
#include "desktop_lifecycle/shortcut_press_interval.h"

namespace snapveil::platform {
class TrayIcon;
}

namespace snapveil::desktop_lifecycle {

struct ShortcutRegistration {
  std::optional<std::string> registered_hotkey;
  std::optional<std::string> last_error;
  std::optional<ShortcutPressTime> last_trigger;  // of the last accepted press
};

// What the main page last reported of itself, for renewing the pages once it rests.
struct PageRest {
  bool holding = false;
  // The page held an image since it was last loaded.
  bool held_since_load = false;
  // The later of the page's letting go and the last window leaving sight.
  std::chrono::steady_clock::time_point resting_since{};
  // A check waits for the rest to last.
  bool check_waiting = false;
};

struct LifecycleState {
  PoisonableMutex<std::shared_ptr<platform::TrayIcon>> tray_icon;
  PoisonableMutex<DesktopSettings> desktop_settings;
  PoisonableMutex<ShortcutRegistration> shortcut_registration;
  PoisonableMutex<PageRest> page_rest;
  std::atomic<bool> exiting{false};
};

}  // namespace snapveil::desktop_lifecycle
