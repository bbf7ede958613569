#pragma once
// The system-wide shortcut service. Registration and withdrawal run on the main thread;
// a caller on another thread waits for the outcome. Pressed and released events of a
// registered shortcut reach its handler on the main thread.

#include <expected>
#include <functional>
#include <string>

#include "platform/shortcut.h"

namespace snapveil::platform {

using ShortcutHandler = std::function<void(const Shortcut&, const ShortcutEvent&)>;

/** Beginning of the failure description when another client holds the key combination. */
inline constexpr const char* kShortcutAlreadyRegistered = "HotKey already registered: ";

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  /** Whether the service holds `shortcut` now. */
  virtual bool is_registered(const Shortcut& shortcut) = 0;
  /** Grabs `shortcut` and keeps `handler` for it (replacing an earlier handler of the same shortcut). */
  virtual std::expected<void, std::string> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) = 0;
  /** Releases every shortcut of the application and forgets their handlers. */
  virtual std::expected<void, std::string> unregister_all() = 0;
};

}  // namespace snapveil::platform
