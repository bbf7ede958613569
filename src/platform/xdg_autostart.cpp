#include "platform/xdg_autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/replace_file.h"
#include "platform/xdg_paths.h"

namespace snapveil::platform {
namespace {

constexpr const char* kEntryFileName = "com.snapveil.desktop.desktop";

std::string_view trimmed(std::string_view text) {
  const char* blanks = " \t\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool autostart_entry_switched_off(std::string_view entry_text) {
  bool in_entry_group = false;
  std::string_view hidden, enabled;  // the last value of each key, as the desktop's own reader takes it
  while (!entry_text.empty()) {
    size_t end = entry_text.find('\n');
    std::string_view line = trimmed(entry_text.substr(0, end));
    entry_text = end == std::string_view::npos ? std::string_view() : entry_text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    size_t equals = line.find('=');
    if (!in_entry_group || equals == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, equals));
    std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Hidden") hidden = value;
    if (key == "X-GNOME-Autostart-enabled") enabled = value;
  }
  return hidden == "true" || enabled == "false";
}

std::string autostart_exec_value(const std::string& program_path) {
  // Inside the double quotes of an argument, '"', '`', '$' and '\' take a backslash; '%'
  // is doubled because it starts a field code. The string-value escapes apply on top.
  std::string quoted = "\"";
  for (char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += "\" --tray";
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string autostart_entry_text(const std::string& program_path) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Snapveil\n"
         "Exec=" +
         autostart_exec_value(program_path) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::expected<std::filesystem::path, std::string> startup_program_path() {
  if (const char* launcher = std::getenv("SNAPVEIL_LAUNCHER")) {
    std::filesystem::path path(launcher);
    std::error_code error;
    if (path.is_absolute() && std::filesystem::is_regular_file(path, error) && access(launcher, X_OK) == 0) return path;
  }
  return current_executable_path();
}

XdgAutostart::XdgAutostart() : XdgAutostart(user_config_home, startup_program_path) {}

XdgAutostart::XdgAutostart(PathSource config_home, PathSource program_path)
    : config_home_(std::move(config_home)), program_path_(std::move(program_path)) {}

std::expected<std::filesystem::path, std::string> XdgAutostart::entry_path() {
  auto home = config_home_();
  if (!home) return std::unexpected(home.error());
  return *home / "autostart" / kEntryFileName;
}

bool XdgAutostart::is_enabled() {
  auto path = entry_path();
  if (!path) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*path, error)) return false;
  std::ifstream file(*path, std::ios::binary);
  if (!file.good()) return false;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return !autostart_entry_switched_off(text);
}

std::expected<void, std::string> XdgAutostart::set_enabled(bool enabled) {
  auto path = entry_path();
  std::error_code error;
  if (!path || (std::filesystem::create_directories(path->parent_path(), error), error) ||
      !std::filesystem::is_directory(path->parent_path(), error))
    return std::unexpected(std::string("Could not open desktop session startup settings."));
  if (enabled) {
    auto program = program_path_();
    if (!program) return std::unexpected(std::string("Could not locate the Snapveil executable path."));
    if (!replace_file(*path, autostart_entry_text(program->string())))
      return std::unexpected(std::string("Could not enable launch at desktop session startup."));
    return {};
  }
  std::filesystem::remove(*path, error);
  if (error) return std::unexpected(std::string("Could not remove Snapveil from desktop session startup."));
  return {};
}

}  // namespace snapveil::platform
