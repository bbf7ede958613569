/*
 * Mints and reads the service's HS256 tokens. A user's access token carries the account as
 * subject, the user audience, the authenticated role and the session id. The anonymous key carries
 * only the anon role. Reading a token first has verify_jwt check signature and expiry, then checks
 * the claims that verify_jwt leaves to its caller; the API key check stops at verify_jwt.
 */
#include "auth/access_tokens.h"

#include "auth/jwt.h"

namespace snapveil::service {

std::string make_access_token(const ServiceContext& context, const Account& account, const std::string& session_id) {
  const std::int64_t now = context.now_seconds();
  // iat and exp come from one clock reading, so the token lives exactly access_token_seconds.
  return sign_jwt({{"iss", "snapveil-account-service"},
                   {"sub", account.id},
                   {"aud", kUserAudience},
                   {"role", "authenticated"},
                   {"email", account.email},
                   {"session_id", session_id},
                   {"iat", now},
                   {"exp", now + context.settings.access_token_seconds}},
                  context.settings.signing_secret);
}

std::string make_anon_key(const std::string& signing_secret, std::int64_t now_seconds) {
  // Ten years as 10 × 365 × 24 × 3600 = 315,360,000 seconds, leap days not counted.
  return sign_jwt({{"iss", "snapveil-account-service"},
                   {"role", "anon"},
                   {"iat", now_seconds},
                   {"exp", now_seconds + std::int64_t{10} * 365 * 24 * 3600}},
                  signing_secret);
}

Result<AccessClaims> read_access_token(const ServiceContext& context, std::string_view token) {
  const auto invalid = [](std::string message) { return std::unexpected(refusal(401, std::move(message), "bad_jwt")); };
  auto claims = verify_jwt(token, context.settings.signing_secret, context.now_seconds());
  if (!claims) return invalid("Invalid or expired access token. Please sign in again.");
  // A claim that is absent or not a string reads as empty, so it fails the checks below instead of
  // throwing.
  const auto text = [&](const char* name) -> std::string {
    const auto found = claims->find(name);
    return found != claims->end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  // The anon key passes verify_jwt too; its role is tested first so that its holder is told to
  // sign in, not that the token is bad.
  if (text("role") == "anon") return invalid("Sign in to use this service.");
  if (text("aud") != kUserAudience || text("role") != "authenticated" || text("sub").empty() ||
      text("session_id").empty()) {
    return invalid("Invalid or expired access token. Please sign in again.");
  }
  return AccessClaims{text("sub"), text("session_id")};
}

Done check_api_key(const ServiceContext& context, std::string_view key) {
  if (key.empty()) return std::unexpected(refusal(401, "No API key found in request.", "no_api_key"));
  // Any unexpired token under the secret passes, a user's access token as well as the anon key; no
  // claim is read.
  if (!verify_jwt(key, context.settings.signing_secret, context.now_seconds())) {
    return std::unexpected(refusal(401, "Invalid API key.", "bad_api_key"));
  }
  return {};
}

}  // namespace snapveil::service
