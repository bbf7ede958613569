#pragma once
// The files the page may read and write: only those the user picked in an open or save
// dialog during this run, or dropped on the main window, compared by canonical path.
//
// A path is checked on what was actually opened, not on what its name resolved to a
// moment before: the last component is opened without following a link, and the opened
// descriptor's own path must be one the scope admits. Swapping a picked file for a link
// elsewhere between the check and the use therefore reaches nothing outside the scope.

#include <expected>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace snapveil::platform {

/** An admitted file or folder, open, with the path it really has. */
struct ScopedFile {
  UniqueFd fd;
  std::filesystem::path path;
};

class FileScope {
 public:
  enum class Use {
    read,     // a regular file opened for reading
    locate,   // anything but a link, opened only to name it (open with another program, show in folder)
    replace,  // the folder the path is in, for writing a new file under the path's name
  };

  /** Admits the canonical form of an absolute path; false when it has none. */
  bool admit(std::string_view path);
  /** The canonical path when admitted; otherwise the refusal message. */
  std::expected<std::filesystem::path, std::string> check(std::string_view path) const;
  /**
   * Opens an admitted path for one use and checks the opened file against the scope; for
   * `replace` the descriptor is the folder's and `path` is the admitted file's own.
   * Errors: the refusal message, or "Could not read|write|open <path>." (by use) when it cannot be opened.
   */
  std::expected<ScopedFile, std::string> open(std::string_view path, Use use) const;

 private:
  bool admits(const std::filesystem::path& canonical) const;
  static std::string refusal(std::string_view path);

  mutable std::mutex mutex_;
  std::set<std::filesystem::path> admitted_;
};

}  // namespace snapveil::platform
