/*
 * Draws random values from libsodium's generator and renders them as UUIDs, base64url tokens, hex
 * or readable passwords, alongside two hex digests.
 */
#include "auth/secrets.h"

#include <sodium.h>

#include <array>

#include "auth/base64url.h"
#include "auth/jwt.h"

namespace snapveil::service {
namespace {

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex writes a NUL after the digits, so the buffer has one extra byte that is dropped
  // afterwards.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

std::string random_bytes(std::size_t size) {
  std::string raw(size, '\0');
  randombytes_buf(raw.data(), raw.size());
  return raw;
}

}  // namespace

std::string new_uuid() {
  std::string b = random_bytes(16);
  // The top nibble of byte 6 becomes 4, the version; the top two bits of byte 8 become 10, the
  // variant.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  const std::string hex = hex_of(reinterpret_cast<const unsigned char*>(b.data()), b.size());
  // 32 hex digits split into groups of 8, 4, 4, 4 and 12.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string random_token(std::size_t bytes) { return base64url_encode(random_bytes(bytes)); }

std::string random_hex(std::size_t bytes) {
  const std::string raw = random_bytes(bytes);
  return hex_of(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string temporary_password() {
  // 56 characters: letters without I, O, l and o, and digits 2 to 9. randombytes_uniform picks
  // without modulo bias, and 20 picks give about 116 bits.
  constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  std::string password(20, '\0');
  for (char& c : password) c = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  return password;
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return hex_of(digest.data(), digest.size());
}

std::string secret_fingerprint(std::string_view secret) {
  constexpr std::string_view kLabel = "snapveil-account-service signing secret fingerprint";
  // Keyed by the secret over a fixed label, so the fingerprint differs whenever the secret does.
  const std::string digest = hmac_sha256(secret, kLabel);
  return hex_of(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

}  // namespace snapveil::service
