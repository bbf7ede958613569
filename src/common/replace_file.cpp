/*
 * Replaces a file's contents in one step. The bytes go into a hidden, randomly named temporary in
 * the same folder, which is then renamed over the target. replace_file opens the folder and
 * delegates to replace_file_at. replace_file_at first removes temporaries of the name that no live
 * save holds locked, then chooses the permission bits. It creates the temporary exclusively, locks
 * it and writes it, then sets its mode, syncs it and renames it. The lock held across these steps
 * is what lets a later save tell a live temporary from one left by a save that died.
 */
#include "common/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "common/unique_fd.h"

namespace snapveil {
namespace {

constexpr std::string_view kTemporaryMark = ".snapveil-";
constexpr size_t kTemporarySuffixLength = 6;
constexpr std::string_view kSuffixAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Loops over short writes and retries on EINTR, so every byte is written or false is returned.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// For "shot.png" the prefix is ".shot.png.snapveil-", and six suffix characters follow it.
std::string temporary_prefix(std::string_view name) { return "." + std::string(name) + std::string(kTemporaryMark); }

std::string random_suffix() {
  unsigned char bytes[kTemporarySuffixLength];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<size_t>(got);
  }
  std::string suffix;
  // Each random byte is mapped into the 62-character alphabet by taking it modulo 62.
  for (unsigned char b : bytes) suffix += kSuffixAlphabet[b % kSuffixAlphabet.size()];
  return suffix;
}

/** The process's umask, read without changing it (umask(2) can only read by setting). */
mode_t current_umask() {
  // The "Umask:" line holds octal text, for example "0022", which is parsed as 022.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
  }
  // When the line cannot be read, the common default of 022 is assumed.
  return 022;
}

/** The permission bits the new content gets: those of the regular file it replaces, else the default. */
mode_t mode_for(int folder_fd, const std::string& name) {
  struct stat existing {};
  // AT_SYMLINK_NOFOLLOW means a symlink's target does not lend its mode, and neither does any
  // non-regular entry.
  if (fstatat(folder_fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode)) {
    return existing.st_mode & 0777;
  }
  // A new file gets 0666 with the umask removed, so 0644 under a umask of 022.
  return 0666 & ~current_umask();
}

/** Removes the temporaries of `name` that no running save holds locked. */
void remove_stale_temporaries(int folder_fd, const std::string& name) {
  int listing_fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  while (dirent* entry = readdir(listing)) {
    if (!is_replace_temporary_of(entry->d_name, name)) continue;
    // O_NOFOLLOW and O_NONBLOCK keep a symlink or a FIFO planted under a matching name from being
    // followed or blocking the open.
    UniqueFd candidate(openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // Only regular files owned by the effective user are candidates for removal.
    if (!candidate || fstat(candidate.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
      continue;
    }
    // A non-blocking exclusive lock succeeds only when no running save still holds the file
    // locked.
    if (flock(candidate.get(), LOCK_EX | LOCK_NB) == 0) unlinkat(folder_fd, entry->d_name, 0);
  }
  closedir(listing);
}

}  // namespace

bool is_replace_temporary_of(std::string_view entry, std::string_view name) {
  const std::string prefix = temporary_prefix(name);
  // The exact length and the alphabet check stop names such as ".shot.png.snapveil-abc" or ones
  // with other characters from matching.
  if (entry.size() != prefix.size() + kTemporarySuffixLength || !entry.starts_with(prefix)) return false;
  return entry.substr(prefix.size()).find_first_not_of(kSuffixAlphabet) == std::string_view::npos;
}

bool replace_file_at(int folder_fd, const std::string& name, std::string_view bytes) {
  remove_stale_temporaries(folder_fd, name);
  const mode_t mode = mode_for(folder_fd, name);
  std::string temporary;
  UniqueFd fd;
  // Up to 16 names are tried. Only a name clash (EEXIST) leads to another attempt; any other error
  // gives up at once.
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temporary = temporary_prefix(name) + random_suffix();
    // The file is created as 0600 while it is written; fchmod gives it the final mode before the
    // rename.
    fd.reset(openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return false;
  }
  if (!fd) return false;
  // Held until the rename is done: a save that dies leaves an unlocked, and so stale, temporary.
  bool written = flock(fd.get(), LOCK_EX) == 0 && write_all(fd.get(), bytes) && fchmod(fd.get(), mode) == 0 &&
                 fsync(fd.get()) == 0 && renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) == 0;
  // On any failed step the temporary is unlinked and the target is left as it was.
  if (!written) unlinkat(folder_fd, temporary.c_str(), 0);
  return written;
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes) {
  // A bare filename is resolved in the current folder.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  UniqueFd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A path with no filename part, such as "dir/", is refused.
  if (!folder_fd || !path.has_filename()) return false;
  return replace_file_at(folder_fd.get(), path.filename().string(), bytes);
}

}  // namespace snapveil
