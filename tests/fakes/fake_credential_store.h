/*
 * Keeps entries in a map from user name to bytes. read, write and remove each call check first:
 * every call fails with unavailable while `unavailable` is set, and a user named in the matching
 * failing set fails with other. Past that, read and remove report not_found for a user with no
 * entry, and write adds or overwrites. put and text let a test seed and inspect entries as text.
 */
#pragma once
// An in-memory credential store: entries by user name, with failures to inject.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/credential_store.h"

namespace snapveil::testing {

class FakeCredentialStore : public platform::CredentialStore {
 public:
  // The transparent comparator lets lookups use a string_view without building a string.
  std::map<std::string, std::vector<uint8_t>, std::less<>> entries;
  std::set<std::string, std::less<>> failing_reads, failing_writes, failing_removes;
  bool unavailable = false;

  void put(const std::string& user, std::string_view text) { entries[user] = {text.begin(), text.end()}; }
  std::string text(const std::string& user) const {
    // at throws for a user with no entry, so text is only for users known to be present.
    auto& bytes = entries.at(user);
    return {bytes.begin(), bytes.end()};
  }

  std::expected<std::vector<uint8_t>, platform::CredentialError> read(std::string_view user) override {
    if (auto gone = check(user, failing_reads)) return std::unexpected(*gone);
    auto it = entries.find(user);
    if (it == entries.end()) return std::unexpected(platform::CredentialError{not_found, "No matching entry found"});
    return it->second;
  }
  std::expected<void, platform::CredentialError> write(std::string_view user,
                                                       std::span<const uint8_t> secret) override {
    if (auto gone = check(user, failing_writes)) return std::unexpected(*gone);
    entries[std::string(user)] = {secret.begin(), secret.end()};
    return {};
  }
  std::expected<void, platform::CredentialError> remove(std::string_view user) override {
    if (auto gone = check(user, failing_removes)) return std::unexpected(*gone);
    auto it = entries.find(user);
    if (it == entries.end()) return std::unexpected(platform::CredentialError{not_found, "No matching entry found"});
    entries.erase(it);
    return {};
  }

 private:
  static constexpr auto not_found = platform::CredentialError::Kind::not_found;
  // The unavailable flag is checked before the per-user set, so it wins over a listed failure.
  std::optional<platform::CredentialError> check(std::string_view user,
                                                 const std::set<std::string, std::less<>>& failing) {
    if (unavailable) return platform::CredentialError{platform::CredentialError::Kind::unavailable, "no service"};
    if (failing.contains(user)) return platform::CredentialError{platform::CredentialError::Kind::other, "disk full"};
    return std::nullopt;
  }
};

}  // namespace snapveil::testing
