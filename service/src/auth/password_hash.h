#pragma once
// Passwords stored as argon2id strings (libsodium crypto_pwhash_str).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace snapveil::service {

/** Work factors of new hashes; verification reads them from the stored string. */
struct PasswordCost {
  unsigned long long operations;
  std::size_t memory_bytes;

  static PasswordCost interactive();
  /** libsodium's minimum: for tests, and for a random token too long to guess, which needs no cost. */
  static PasswordCost minimum();
};

std::expected<std::string, std::string> hash_password(std::string_view password, PasswordCost cost);
bool password_matches(const std::string& stored_hash, std::string_view password);

/** Costs about as much as a real check, so unknown accounts answer in the same time. */
void spend_password_check_time(std::string_view password, PasswordCost cost);

}  // namespace snapveil::service
