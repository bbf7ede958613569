#pragma once
// HS256 JSON Web Tokens: signing with OpenSSL's HMAC, verification with a constant-time
// comparison. Only HS256 is accepted; "none" and every other algorithm are refused.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace snapveil::service {

/** HMAC-SHA256 of the data under the secret: the raw 32 bytes. */
std::string hmac_sha256(std::string_view secret, std::string_view data);

std::string sign_jwt(const nlohmann::json& claims, std::string_view secret);

/**
 * Checks form, algorithm, signature and expiry (exp must lie after now_seconds) and gives
 * the claims. The audience and role are the caller's to check.
 */
std::expected<nlohmann::json, std::string> verify_jwt(std::string_view token, std::string_view secret,
                                                      std::int64_t now_seconds);

}  // namespace snapveil::service
