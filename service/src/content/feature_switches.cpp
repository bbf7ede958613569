/*
 * Reads every feature flag row and decides each flag for one account. A flag is on only when it is
 * enabled, not killed, and the account's bucket is below its rollout percentage.
 */
#include "content/feature_switches.h"

#include "auth/secrets.h"

namespace snapveil::service {
namespace {

int rollout_bucket(const std::string& account_id, const std::string& key) {
  const std::string digest = sha256_hex(key + ":" + account_id);
  // The first 8 hex digits of the SHA-256 of key:account form a 32-bit number, taken modulo 100,
  // so the bucket runs from 0 to 99 and stays fixed per account and flag. A percentage of 0 turns
  // on no account, and 100 turns on every one.
  return static_cast<int>(std::stoul(digest.substr(0, 8), nullptr, 16) % 100);
}

}  // namespace

SqlQuery feature_flags_query() {
  return {"SELECT key, enabled, kill_switch, rollout_percentage FROM feature_flags ORDER BY key", {}};
}

nlohmann::ordered_json feature_switches_of(const SqlRows& flags, const std::string& account_id) {
  nlohmann::ordered_json switches = nlohmann::ordered_json::object();
  for (const auto& row : flags) {
    const std::string key = row.text(0);
    switches[key] = row.flag(1) && !row.flag(2) && rollout_bucket(account_id, key) < row.integer(3);
  }
  return switches;
}

Result<nlohmann::ordered_json> feature_switches_for(SqlSession& session, const std::string& account_id) {
  const SqlQuery flags = feature_flags_query();
  auto rows = session.query(flags.sql, flags.params);
  if (!rows) return std::unexpected(rows.error());
  return feature_switches_of(*rows, account_id);
}

}  // namespace snapveil::service
