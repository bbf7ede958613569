#pragma once
// Feature switches of one account: a flag is on when enabled, not killed, and the account
// falls inside its rollout percentage (a stable bucket per account and flag).

#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace snapveil::service {

Result<nlohmann::ordered_json> feature_switches_for(SqlSession& session, const std::string& account_id);
/** The same as a statement to send with others, and the switches its rows give. */
SqlQuery feature_flags_query();
nlohmann::ordered_json feature_switches_of(const SqlRows& flags, const std::string& account_id);

}  // namespace snapveil::service
