#pragma once
// Launch at sign-in as an XDG autostart entry:
// <config home>/autostart/com.snapveil.desktop.desktop, whose Exec line starts the
// running executable with --tray. Present and readable means on, unless the desktop has
// switched the entry off (Hidden=true or X-GNOME-Autostart-enabled=false): the session
// then does not start it.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/startup_registry.h"

namespace snapveil::platform {

/** `"<path>" --tray` quoted and escaped by the Desktop Entry rules for an Exec value. */
std::string autostart_exec_value(const std::string& executable_path);

/** True when the entry text's [Desktop Entry] group says Hidden=true or X-GNOME-Autostart-enabled=false. */
bool autostart_entry_switched_off(std::string_view entry_text);

/** The whole entry file for `executable_path`. */
std::string autostart_entry_text(const std::string& executable_path);

class XdgAutostart final : public StartupRegistry {
 public:
  using PathSource = std::function<std::expected<std::filesystem::path, std::string>()>;
  /** Defaults: the XDG configuration folder and the running executable. */
  XdgAutostart();
  XdgAutostart(PathSource config_home, PathSource executable_path);

  bool is_enabled() override;
  std::expected<void, std::string> set_enabled(bool enabled) override;

 private:
  std::expected<std::filesystem::path, std::string> entry_path();
  PathSource config_home_;
  PathSource executable_path_;
};

}  // namespace snapveil::platform
