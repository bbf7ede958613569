/*
 * Finds the user's configuration folder (from the environment or the password database) and the
 * running executable's path (from /proc).
 */
#include "platform/xdg_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace snapveil::platform {

// Tries, in order, XDG_CONFIG_HOME, then HOME joined with ".config", then the password entry's
// home joined with ".config"; a relative value is skipped.
std::expected<std::filesystem::path, std::string> user_config_home() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && std::filesystem::path(config).is_absolute())
    return std::filesystem::path(config);
  if (const char* home = std::getenv("HOME"); home && std::filesystem::path(home).is_absolute())
    return std::filesystem::path(home) / ".config";
  // sysconf answers -1 when the system sets no limit, so a 16384-byte buffer is used instead.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      std::filesystem::path(found->pw_dir).is_absolute())
    return std::filesystem::path(found->pw_dir) / ".config";
  return std::unexpected(std::string("The home folder is unknown."));
}

std::expected<std::filesystem::path, std::string> current_executable_path() {
  std::error_code error;
  // On Linux, /proc/self/exe is a link to the running executable, and reading it gives the
  // executable's absolute path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path;
}

}  // namespace snapveil::platform
