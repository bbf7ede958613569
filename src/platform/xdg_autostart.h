#pragma once
// Launch at sign-in as an XDG autostart entry:
// <config home>/autostart/com.snapveil.desktop.desktop, whose Exec line starts the
// running executable with --tray, or the launcher that started it (see
// `startup_program_path`). Present and readable means on, unless the desktop has switched
// the entry off (Hidden=true or X-GNOME-Autostart-enabled=false): the session then does
// not start it.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/startup_registry.h"

namespace snapveil::platform {

/** `"<path>" --tray` quoted and escaped by the Desktop Entry rules for an Exec value. */
std::string autostart_exec_value(const std::string& program_path);

/** True when the entry text's [Desktop Entry] group says Hidden=true or X-GNOME-Autostart-enabled=false. */
bool autostart_entry_switched_off(std::string_view entry_text);

/** The whole entry file for `program_path`. */
std::string autostart_entry_text(const std::string& program_path);

/**
 * What the entry starts: the launcher named by `SNAPVEIL_LAUNCHER` when it is an absolute
 * path to an executable file, else the running executable. `make run` starts the program
 * through such a launcher, which starts the local account service the page was built for
 * beside it and stops it when the program ends; at sign-in the session must start both.
 */
std::expected<std::filesystem::path, std::string> startup_program_path();

class XdgAutostart final : public StartupRegistry {
 public:
  using PathSource = std::function<std::expected<std::filesystem::path, std::string>()>;
  /** Defaults: the XDG configuration folder and `startup_program_path`. */
  XdgAutostart();
  XdgAutostart(PathSource config_home, PathSource program_path);

  bool is_enabled() override;
  std::expected<void, std::string> set_enabled(bool enabled) override;

 private:
  std::expected<std::filesystem::path, std::string> entry_path();
  PathSource config_home_;
  PathSource program_path_;
};

}  // namespace snapveil::platform
