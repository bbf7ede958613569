#pragma once
// The user's desktop settings, as kept in memory, replied to the page and stored in the settings file.

#include <string>

namespace snapveil::desktop_lifecycle {

inline constexpr const char* kDefaultCaptureHotkey = "Ctrl+Shift+F10";

struct DesktopSettings {
  std::string capture_hotkey = kDefaultCaptureHotkey;
  bool close_to_tray = true;
  bool minimize_to_tray = false;
  bool launch_at_startup = false;

  bool operator==(const DesktopSettings&) const = default;
};

}  // namespace snapveil::desktop_lifecycle
