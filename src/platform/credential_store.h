#pragma once
// Secret entries of one service in the user's credential store, addressed by a user name.
// Every failure says whether the entry was missing, the store could not be reached, or
// something else went wrong, with a one-line description.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace snapveil::platform {

struct CredentialError {
  enum class Kind { not_found, unavailable, other };
  Kind kind = Kind::other;
  std::string description;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::expected<std::vector<uint8_t>, CredentialError> read(std::string_view user) = 0;
  /** Creates or replaces the entry. */
  virtual std::expected<void, CredentialError> write(std::string_view user, std::span<const uint8_t> secret) = 0;
  virtual std::expected<void, CredentialError> remove(std::string_view user) = 0;
};

}  // namespace snapveil::platform
