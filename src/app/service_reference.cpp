/*
 * Reads a descriptor number from the environment and accepts it only if it names an open regular
 * file. `KeptReferences` holds handed-over descriptors, one per file, identified by device and
 * inode.
 */
#include "app/service_reference.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace snapveil::app {
namespace {

std::optional<struct stat> regular_file_of(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info;
}

}  // namespace

std::optional<int> inherited_service_reference() {
  const char* value = std::getenv(kServiceReferenceVariable);
  if (!value) return std::nullopt;
  const std::string_view text(value);
  int fd = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  // The whole value must be digits and name a descriptor above standard error: "7" passes, while
  // "7x" and "2" do not.
  if (error != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO) return std::nullopt;
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || !regular_file_of(fd)) return std::nullopt;
  // Adds close-on-exec and keeps the descriptor's other flags.
  fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  return fd;
}

void KeptReferences::keep(UniqueFd reference) {
  auto info = regular_file_of(reference.get());
  // A reference that is not a regular file, or one arriving once the list is full, is not kept.
  if (!info || kept_.size() >= kMaxKeptReferences) return;
  // Two descriptors on the same file match by device and inode, so a second reference to a file
  // already held is not added.
  const bool known = std::ranges::any_of(kept_, [&](const UniqueFd& kept) {
    auto other = regular_file_of(kept.get());
    return other && other->st_dev == info->st_dev && other->st_ino == info->st_ino;
  });
  if (!known) kept_.push_back(std::move(reference));
}

}  // namespace snapveil::app
