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
#include <optional>
#include <string>
#include <string_view>

#include "platform/startup_registry.h"

namespace snapveil::platform {

/** `"<path>" --tray` quoted and escaped by the Desktop Entry rules for an Exec value. */
std::string autostart_exec_value(const std::string& program_path);

/** The last value of `key` in the entry text's [Desktop Entry] group, as the desktop reads it; none when absent. */
std::optional<std::string_view> desktop_entry_value(std::string_view entry_text, std::string_view key);

/** True when the entry text's [Desktop Entry] group says Hidden=true or X-GNOME-Autostart-enabled=false. */
bool autostart_entry_switched_off(std::string_view entry_text);

/** The whole entry file for `program_path`. */
std::string autostart_entry_text(const std::string& program_path);

/**
 * The launcher named by `SNAPVEIL_LAUNCHER` when it is an absolute path to an executable
 * file. `make run` starts the program through such a launcher, which starts the local
 * account service the page was built for beside it and stops it when the program ends; at
 * sign-in the session must start both.
 */
std::optional<std::filesystem::path> startup_launcher_path();

/** What the entry starts: the launcher that started the program, else the running executable. */
std::expected<std::filesystem::path, std::string> startup_program_path();

class XdgAutostart final : public StartupRegistry {
 public:
  using PathSource = std::function<std::expected<std::filesystem::path, std::string>()>;
  using LauncherSource = std::function<std::optional<std::filesystem::path>()>;
  /** Defaults: the XDG configuration folder, `startup_program_path` and `startup_launcher_path`. */
  XdgAutostart();
  /** Without a launcher source no start brings an entry up to date. */
  XdgAutostart(PathSource config_home, PathSource program_path, LauncherSource launcher_path = {});

  bool is_enabled() override;
  std::expected<void, std::string> set_enabled(bool enabled) override;
  /**
   * Only a start through the launcher renews the entry: one written by an earlier build or
   * by a start without the launcher names the bare program, which starts without the
   * account service it was built for. A bare start leaves an entry that names the launcher.
   */
  void bring_up_to_date() override;

 private:
  std::expected<std::filesystem::path, std::string> entry_path();
  /** The entry's text when it is a readable regular file. */
  std::optional<std::string> entry_text();
  PathSource config_home_;
  PathSource program_path_;
  LauncherSource launcher_path_;
};

}  // namespace snapveil::platform
