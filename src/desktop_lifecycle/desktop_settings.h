#pragma once
// The user's desktop settings, as kept in memory, replied to the page and stored in the settings file.

#include <string>

namespace snapveil::desktop_lifecycle {

inline constexpr const char* kDefaultCaptureHotkey = "Ctrl+Shift+F10";

struct DesktopSettings {
  std::string captureHotkey = kDefaultCaptureHotkey;
  bool closeToTray = true;
  bool minimizeToTray = false;
  bool launchAtStartup = false;

  bool operator==(const DesktopSettings&) const = default;
};

}  // namespace snapveil::desktop_lifecycle
