/*
 * Keeps the set of canonical paths the page may use, and opens them so that what was opened is
 * checked again. admit and check both go through canonical_of, so a path matches only in the form
 * it was stored. open checks the name and opens the last component without following links. It
 * then reads the descriptor's real path from the kernel and requires that to be admitted as well.
 * A mutex guards the set, so admitting and checking may run on different threads.
 */
#include "platform/file_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace snapveil::platform {
namespace {

std::optional<std::filesystem::path> canonical_of(std::string_view text) {
  std::filesystem::path path(text);
  if (text.empty() || !path.is_absolute()) return std::nullopt;
  std::error_code error;
  // Resolves links and dot segments of the part that exists and keeps a missing tail, so a save
  // target that does not exist yet can still be admitted.
  auto canonical = std::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

/** The path the kernel holds for an open descriptor. */
std::optional<std::filesystem::path> path_of_descriptor(int fd) {
  std::error_code error;
  // The /proc entry gives the path the kernel actually resolved, not the name that was asked for.
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace

bool FileScope::admit(std::string_view path) {
  auto canonical = canonical_of(path);
  if (!canonical) return false;
  std::lock_guard lock(mutex_);
  admitted_.insert(*canonical);
  return true;
}

bool FileScope::admits(const std::filesystem::path& canonical) const {
  std::lock_guard lock(mutex_);
  return admitted_.contains(canonical);
}

std::string FileScope::refusal(std::string_view path) {
  return "Snapveil can only use files you chose in its file dialogs or dropped on its window: " + std::string(path);
}

std::expected<std::filesystem::path, std::string> FileScope::check(std::string_view path) const {
  auto canonical = canonical_of(path);
  if (canonical && admits(*canonical)) return *canonical;
  return std::unexpected(refusal(path));
}

std::expected<ScopedFile, std::string> FileScope::open(std::string_view path, Use use) const {
  auto allowed = check(path);
  if (!allowed) return std::unexpected(allowed.error());
  // For replace the folder is opened, since the file itself may not exist yet.
  const std::filesystem::path target = use == Use::replace ? allowed->parent_path() : *allowed;
  int flags = O_CLOEXEC | O_NOFOLLOW;
  if (use == Use::read) flags |= O_RDONLY | O_NONBLOCK;  // a FIFO put in the file's place must not block
  if (use == Use::locate) flags |= O_PATH;
  if (use == Use::replace) flags |= O_PATH | O_DIRECTORY;
  const std::string failure = (use == Use::read      ? "Could not read "
                               : use == Use::replace ? "Could not write "
                                                     : "Could not open ") +
                              std::string(path) + ".";
  UniqueFd fd(::open(target.c_str(), flags));
  if (!fd) {
    if (errno == ELOOP) return std::unexpected(refusal(path));  // the file became a link since the check
    return std::unexpected(failure);
  }
  struct stat info {};
  // With O_PATH and O_NOFOLLOW a link can be opened as itself instead of failing, so the opened
  // type is checked too.
  if (fstat(fd.get(), &info) != 0 || S_ISLNK(info.st_mode)) return std::unexpected(refusal(path));
  // Reading is limited to regular files; a folder, device or FIFO gets the read failure.
  if (use == Use::read && !S_ISREG(info.st_mode)) return std::unexpected(failure);
  // A folder on the way may have been swapped for a link as well: check what was opened.
  auto opened = path_of_descriptor(fd.get());
  if (!opened) return std::unexpected(refusal(path));
  // The admitted file name is put back on the folder's real path: for /home/u/a.png whose folder
  // really is /home/u, /home/u/a.png must be in the set.
  std::filesystem::path real = use == Use::replace ? *opened / allowed->filename() : *opened;
  if (!admits(real)) return std::unexpected(refusal(path));
  return ScopedFile{std::move(fd), std::move(real)};
}

}  // namespace snapveil::platform
