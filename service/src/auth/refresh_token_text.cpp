#include "auth/refresh_token_text.h"

#include <sodium.h>

#include "auth/base64url.h"
#include "auth/jwt.h"
#include "auth/secrets.h"

namespace snapveil::service {
namespace {

constexpr std::size_t kRandomBytes = 32;
constexpr std::string_view kMarkLabel = "snapveil refresh token\n";

std::string mark_of(std::string_view secret, std::string_view random_part, std::string_view session_id) {
  return hmac_sha256(secret, std::string(kMarkLabel) + std::string(random_part) + "." + std::string(session_id));
}

}  // namespace

std::string make_refresh_token(std::string_view secret, std::string_view session_id) {
  const std::string random_part = random_token(kRandomBytes);
  return random_part + "." + std::string(session_id) + "." + base64url_encode(mark_of(secret, random_part, session_id));
}

std::optional<std::string> marked_session(std::string_view secret, std::string_view token) {
  const auto first = token.find('.');
  const auto last = token.rfind('.');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  const std::string_view random_part = token.substr(0, first);
  const std::string_view session_id = token.substr(first + 1, last - first - 1);
  const auto mark = base64url_decode(token.substr(last + 1));
  const std::string expected = mark_of(secret, random_part, session_id);
  if (!mark || mark->size() != expected.size() || sodium_memcmp(mark->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  return std::string(session_id);
}

}  // namespace snapveil::service
