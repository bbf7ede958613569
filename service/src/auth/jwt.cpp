/*
 * Signs and verifies compact JWTs with HMAC-SHA256. Verification checks in order: length, exactly
 * two dots, a header naming HS256, the signature over the token's own first two parts, and only
 * then the claims and their expiry. The first failing check names the error.
 */
#include "auth/jwt.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <array>

#include "auth/base64url.h"

namespace snapveil::service {
namespace {

// Bounds the work spent on oversized input before any decoding.
constexpr std::size_t kMaxTokenLength = 8192;

// A part must decode as base64url and parse as a JSON object; parsing without exceptions turns bad
// JSON into nullopt.
std::optional<nlohmann::json> decode_object(std::string_view part) {
  auto bytes = base64url_decode(part);
  if (!bytes) return std::nullopt;
  auto value = nlohmann::json::parse(*bytes, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

std::string hmac_sha256(std::string_view secret, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length);
  // length is what HMAC wrote, 32 bytes for SHA-256, not the buffer's EVP_MAX_MD_SIZE.
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string sign_jwt(const nlohmann::json& claims, std::string_view secret) {
  const std::string signing_input =
      base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url_encode(claims.dump());
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

std::expected<nlohmann::json, std::string> verify_jwt(std::string_view token, std::string_view secret,
                                                      std::int64_t now_seconds) {
  const std::string_view malformed = "The token is malformed.";
  if (token.size() > kMaxTokenLength) return std::unexpected(std::string(malformed));
  const auto first = token.find('.');
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  // Fewer or more than two dots are refused: "a.b" and "a.b.c.d" are both malformed.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::unexpected(std::string(malformed));
  }
  auto header = decode_object(token.substr(0, first));
  if (!header) return std::unexpected(std::string(malformed));
  const auto alg = header->find("alg");
  if (alg == header->end() || !alg->is_string() || *alg != "HS256") {
    return std::unexpected("The token's signing algorithm is not accepted.");
  }
  auto signature = base64url_decode(token.substr(second + 1));
  // The MAC covers the received text up to the second dot, not a re-encoding of it, so changing
  // any byte of header or claims changes it.
  const std::string expected = hmac_sha256(secret, token.substr(0, second));
  // The size test must come first because sodium_memcmp compares a fixed length, in time that does
  // not depend on where the bytes differ.
  if (!signature || signature->size() != expected.size() ||
      sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::unexpected("The token's signature is invalid.");
  }
  auto claims = decode_object(token.substr(first + 1, second - first - 1));
  if (!claims) return std::unexpected(std::string(malformed));
  const auto exp = claims->find("exp");
  // An exp equal to now already counts as expired; a missing or non-numeric exp is refused the
  // same way.
  if (exp == claims->end() || !exp->is_number() || exp->get<double>() <= static_cast<double>(now_seconds)) {
    return std::unexpected("The token has expired.");
  }
  return *claims;
}

}  // namespace snapveil::service
