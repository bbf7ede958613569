/*
 * Hashes and verifies passwords as libsodium argon2id strings, which carry their own salt and
 * cost, and spends comparable time when there is no stored hash to verify.
 */
#include "auth/password_hash.h"

#include <sodium.h>

namespace snapveil::service {

PasswordCost PasswordCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::expected<std::string, std::string> hash_password(std::string_view password, PasswordCost cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.operations, cost.memory_bytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::unexpected("Could not hash the password (out of memory).");
  }
  return std::string(out);
}

bool password_matches(const std::string& stored_hash, std::string_view password) {
  // The stored string's own parameters are used, so hashes made under either cost verify here.
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void spend_password_check_time(std::string_view password, PasswordCost cost) {
  // The hash is computed and thrown away; any error it reports is ignored too.
  [[maybe_unused]] auto ignored = hash_password(password, cost);
}

}  // namespace snapveil::service
