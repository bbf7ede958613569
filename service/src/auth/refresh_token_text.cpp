/*
 * Builds and reads refresh tokens of the form own_part.session_id.mark. The own part is 32 random
 * bytes in base64url, a tilde and the token's number. The mark is an HMAC under the secret over a
 * label, the own part and the session id. So read_token_mark gives back a session and number only
 * for text made with the secret.
 */
#include "auth/refresh_token_text.h"

#include <sodium.h>

#include <charconv>

#include "auth/base64url.h"
#include "auth/jwt.h"
#include "auth/secrets.h"

namespace snapveil::service {
namespace {

constexpr std::size_t kRandomBytes = 32;
constexpr std::string_view kMarkLabel = "snapveil refresh token\n";
// Between the random bytes and the number in the own part: outside the alphabet of both.
constexpr char kNumberSeparator = '~';

// The label keeps this HMAC input apart from other HMACs under the same secret, such as JWT
// signatures.
std::string mark_of(std::string_view secret, std::string_view own_part, std::string_view session_id) {
  return hmac_sha256(secret, std::string(kMarkLabel) + std::string(own_part) + "." + std::string(session_id));
}

/** The number that the own part carries after the random bytes, if it carries one. */
std::optional<std::int64_t> number_of(std::string_view own_part) {
  // rfind takes the last tilde, which is the separator because base64url has none; an own part
  // without a tilde gives no number.
  const auto separator = own_part.rfind(kNumberSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view digits = own_part.substr(separator + 1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return number;
}

}  // namespace

std::string make_refresh_token(std::string_view secret, std::string_view session_id, std::int64_t number) {
  const std::string own_part = random_token(kRandomBytes) + kNumberSeparator + std::to_string(number);
  return own_part + "." + std::string(session_id) + "." + base64url_encode(mark_of(secret, own_part, session_id));
}

std::optional<TokenMark> read_token_mark(std::string_view secret, std::string_view token) {
  const auto first = token.find('.');
  const auto last = token.rfind('.');
  // At least two dots are needed. The session id is everything between the first and the last.
  if (first == std::string_view::npos || first == last) return std::nullopt;
  const std::string_view own_part = token.substr(0, first);
  const std::string_view session_id = token.substr(first + 1, last - first - 1);
  const auto mark = base64url_decode(token.substr(last + 1));
  const std::string expected = mark_of(secret, own_part, session_id);
  if (!mark || mark->size() != expected.size() || sodium_memcmp(mark->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  // The number is parsed only after the mark matched, so it is one that the service wrote.
  return TokenMark{std::string(session_id), number_of(own_part)};
}

}  // namespace snapveil::service
