/*
 * Reads, writes and removes one XDG autostart entry file, and parses and builds the Desktop Entry
 * text in it. The free functions do the text work: `desktop_entry_value` and
 * `autostart_entry_switched_off` read an existing entry, while `autostart_exec_value` and
 * `autostart_entry_text` build a new one. `XdgAutostart` joins them with three injected sources
 * (configuration folder, program path, launcher path), which tests can replace. `is_enabled` only
 * reads the file. `set_enabled` writes the whole file or removes it. `bring_up_to_date` rewrites
 * an entry that is already on only when its Exec differs from the launcher's.
 */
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

// Strips spaces, tabs and carriage returns at both ends, so lines of a CRLF file compare like LF
// ones; for example "  Exec=x \r" becomes "Exec=x", and an all-blank line becomes empty.
std::string_view trimmed(std::string_view text) {
  const char* blanks = " \t\r";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// Scans line by line; `in_entry_group` follows the latest group header, so keys under any other
// group are ignored. The returned view points into `entry_text`'s buffer, so the caller must keep
// that text alive. For example, "Hidden=true\nHidden=false" gives "false".
std::optional<std::string_view> desktop_entry_value(std::string_view entry_text, std::string_view wanted) {
  bool in_entry_group = false;
  std::optional<std::string_view> found;  // the last value of the key, as the desktop's own reader takes it
  while (!entry_text.empty()) {
    size_t end = entry_text.find('\n');
    std::string_view line = trimmed(entry_text.substr(0, end));
    // A last line with no newline leaves `end` at npos: substr takes the rest and the remaining
    // text becomes empty, which ends the loop.
    entry_text = end == std::string_view::npos ? std::string_view() : entry_text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    size_t equals = line.find('=');
    if (!in_entry_group || equals == std::string_view::npos) continue;
    // Key and value are trimmed separately, so "Exec = x" matches "Exec" with value "x".
    if (trimmed(line.substr(0, equals)) == wanted) found = trimmed(line.substr(equals + 1));
  }
  return found;
}

bool autostart_entry_switched_off(std::string_view entry_text) {
  // An absent key gives an empty optional, which equals no string, so an entry without either key
  // counts as on.
  return desktop_entry_value(entry_text, "Hidden") == "true" ||
         desktop_entry_value(entry_text, "X-GNOME-Autostart-enabled") == "false";
}

// Two passes. For "/a$b" the quoting pass gives "\"/a\$b\"", the string pass doubles the backslash
// to "\"/a\\$b\" --tray", and a '%' becomes "%%". A newline in the path is escaped only by the
// second pass, as "\n".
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

// The file is replaced as a whole, so writing it drops any Hidden or
// X-GNOME-Autostart-enabled=false the desktop had added.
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

std::optional<std::filesystem::path> startup_launcher_path() {
  const char* launcher = std::getenv("SNAPVEIL_LAUNCHER");
  if (!launcher) return std::nullopt;
  std::filesystem::path path(launcher);
  std::error_code error;
  // Only an absolute path to a regular file that this process may execute is accepted; otherwise
  // the result is none and `startup_program_path` falls back to the running executable. The
  // error_code overload keeps `is_regular_file` from throwing.
  if (path.is_absolute() && std::filesystem::is_regular_file(path, error) && access(launcher, X_OK) == 0) return path;
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> startup_program_path() {
  if (auto launcher = startup_launcher_path()) return *launcher;
  return current_executable_path();
}

XdgAutostart::XdgAutostart() : XdgAutostart(user_config_home, startup_program_path, startup_launcher_path) {}

XdgAutostart::XdgAutostart(PathSource config_home, PathSource program_path, LauncherSource launcher_path)
    : config_home_(std::move(config_home)),
      program_path_(std::move(program_path)),
      launcher_path_(std::move(launcher_path)) {}

std::expected<std::filesystem::path, std::string> XdgAutostart::entry_path() {
  auto home = config_home_();
  if (!home) return std::unexpected(home.error());
  return *home / "autostart" / kEntryFileName;
}

// Gives none for a missing folder, a missing file, a directory or a file that fails to open. The
// file is read in binary mode, so its bytes arrive unchanged.
std::optional<std::string> XdgAutostart::entry_text() {
  auto path = entry_path();
  if (!path) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file.good()) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool XdgAutostart::is_enabled() {
  auto text = entry_text();
  return text && !autostart_entry_switched_off(*text);
}

// Returns early, in order, when there is no launcher, no entry, an entry switched off, or an Exec
// that already matches. So it never creates or re-enables an entry. Both sides of the comparison
// are in escaped form, and a failed rewrite is ignored.
void XdgAutostart::bring_up_to_date() {
  auto launcher = launcher_path_ ? launcher_path_() : std::nullopt;
  if (!launcher) return;
  auto text = entry_text();
  if (!text || autostart_entry_switched_off(*text)) return;
  if (desktop_entry_value(*text, "Exec") == autostart_exec_value(launcher->string())) return;
  if (auto path = entry_path()) (void)replace_file(*path, autostart_entry_text(launcher->string()));
}

std::expected<void, std::string> XdgAutostart::set_enabled(bool enabled) {
  auto path = entry_path();
  std::error_code error;
  // The comma operator runs `create_directories` and then tests its error; an existing folder
  // raises none, and `is_directory` then confirms that the parent is a folder.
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
  // Removing a file that is already gone raises no error, so turning the entry off twice succeeds.
  std::filesystem::remove(*path, error);
  if (error) return std::unexpected(std::string("Could not remove Snapveil from desktop session startup."));
  return {};
}

}  // namespace snapveil::platform
