/*
 * Keeps the allowed origins (three built in, then any given) and gives fixed header and method
 * lists for the CORS replies.
 */
#include "http/cors_policy.h"

#include <algorithm>

namespace snapveil::service {

CorsPolicy::CorsPolicy(std::vector<std::string> extra_origins)
    : origins_{"snapveil://localhost", "http://localhost:4173", "http://127.0.0.1:4173"} {
  origins_.insert(origins_.end(), extra_origins.begin(), extra_origins.end());
}

// Exact string match only: another port, another case or a trailing slash is refused.
bool CorsPolicy::allows(std::string_view origin) const { return std::ranges::find(origins_, origin) != origins_.end(); }

std::string_view CorsPolicy::allowed_headers() {
  return "authorization, apikey, x-client-info, content-type, x-supabase-api-version, accept-profile, "
         "content-profile, prefer, x-region";
}

std::string_view CorsPolicy::allowed_methods() { return "GET, POST, OPTIONS"; }

}  // namespace snapveil::service
