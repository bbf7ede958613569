#pragma once
// The files the page may read and write: only those the user picked in an open or save
// dialog during this run, or dropped on the main window, compared by canonical path.

#include <expected>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace snapveil::platform {

class FileScope {
 public:
  /** Admits the canonical form of an absolute path; false when it has none. */
  bool admit(std::string_view path);
  /** The canonical path when admitted; otherwise the refusal message. */
  std::expected<std::filesystem::path, std::string> check(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> admitted_;
};

}  // namespace snapveil::platform
