#include "platform/file_scope.h"

#include <optional>

namespace snapveil::platform {
namespace {

std::optional<std::filesystem::path> canonical_of(std::string_view text) {
  std::filesystem::path path(text);
  if (text.empty() || !path.is_absolute()) return std::nullopt;
  std::error_code error;
  auto canonical = std::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

}  // namespace

bool FileScope::admit(std::string_view path) {
  auto canonical = canonical_of(path);
  if (!canonical) return false;
  std::lock_guard lock(mutex_);
  admitted_.insert(*canonical);
  return true;
}

std::expected<std::filesystem::path, std::string> FileScope::check(std::string_view path) const {
  auto canonical = canonical_of(path);
  std::lock_guard lock(mutex_);
  if (canonical && admitted_.contains(*canonical)) return *canonical;
  return std::unexpected("Snapveil can only use files you chose in its file dialogs or dropped on its window: " +
                         std::string(path));
}

}  // namespace snapveil::platform
