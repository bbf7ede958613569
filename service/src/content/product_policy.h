#pragma once
// The product policy, kept in numbered versions; the highest version is in force.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace snapveil::service {

struct ProductPolicy {
  std::string id;
  std::int64_t version = 1;
  double max_file_size_mb = 20;
  std::string min_supported_app_version;
  std::int64_t current_terms_version = 1;
  std::string support_url;
  bool maintenance_mode = false;
  bool maintenance_allow_local_tools = true;
  std::string maintenance_message;
  std::optional<std::int64_t> data_retention_days;
};

/** The policy in force (the default policy when none is recorded). */
Result<ProductPolicy> current_policy(SqlSession& session);
/** The same as a statement to send with others, and the policy its rows give. */
SqlQuery current_policy_query();
ProductPolicy current_policy_of(const SqlRows& rows);

/** The policy of one recorded version, none when there is no such version. */
Result<std::optional<ProductPolicy>> policy_version(SqlSession& session, std::int64_t version);

/** The policy member of the client configuration. */
nlohmann::ordered_json client_policy_json(const ProductPolicy& policy);

}  // namespace snapveil::service
