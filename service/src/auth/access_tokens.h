#pragma once
// Access tokens of signed-in users and the public anonymous key, both HS256 JWTs under
// the one signing secret.

#include <string>

#include <nlohmann/json.hpp>

#include "accounts/account_records.h"
#include "service_context.h"

namespace snapveil::service {

inline constexpr std::string_view kUserAudience = "authenticated";

std::string make_access_token(const ServiceContext& context, const Account& account, const std::string& session_id);

/** The anonymous key the page is built with; valid for ten years. */
std::string make_anon_key(const std::string& signing_secret, std::int64_t now_seconds);

struct AccessClaims {
  std::string account_id;
  std::string session_id;
};

/** A signed-in user's token: signature, expiry, audience and role checked. 401 otherwise. */
Result<AccessClaims> read_access_token(const ServiceContext& context, std::string_view token);

/** The apikey header: any token signed with our secret. 401 otherwise. */
Done check_api_key(const ServiceContext& context, std::string_view key);

}  // namespace snapveil::service
