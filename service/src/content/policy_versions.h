#pragma once
// Publishing the product policy: every change, a rollback included, is recorded as the
// next version with its reason; recorded versions are never rewritten.

#include <string>

#include <nlohmann/json.hpp>

#include "content/product_policy.h"

namespace snapveil::service {

/** Records the policy as the next version; gives that version's number. */
Result<std::int64_t> publish_policy(SqlSession& session, const ProductPolicy& policy, const std::string& reason,
                                    const std::string& created_by, const std::string& now);

/** The newest versions first, at most the given number: id, version, reason, created_at. */
Result<nlohmann::ordered_json> policy_history(SqlSession& session, std::int64_t limit);

/** The policy record of the admin console, with the store's member names. */
nlohmann::ordered_json admin_policy_json(const ProductPolicy& policy);

}  // namespace snapveil::service
