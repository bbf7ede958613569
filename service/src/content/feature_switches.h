#pragma once
// Feature switches of one account: a flag is on when enabled, not killed, and the account
// falls inside its rollout percentage (a stable bucket per account and flag).

#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace snapveil::service {

Result<nlohmann::ordered_json> feature_switches_for(SqlSession& session, const std::string& account_id);

}  // namespace snapveil::service
