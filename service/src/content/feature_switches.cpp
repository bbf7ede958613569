#include "content/feature_switches.h"

#include "auth/secrets.h"

namespace snapveil::service {
namespace {

int rollout_bucket(const std::string& account_id, const std::string& key) {
  const std::string digest = sha256_hex(key + ":" + account_id);
  return static_cast<int>(std::stoul(digest.substr(0, 8), nullptr, 16) % 100);
}

}  // namespace

Result<nlohmann::ordered_json> feature_switches_for(SqlSession& session, const std::string& account_id) {
  auto rows = session.query("SELECT key, enabled, kill_switch, rollout_percentage FROM feature_flags ORDER BY key");
  if (!rows) return std::unexpected(rows.error());
  nlohmann::ordered_json switches = nlohmann::ordered_json::object();
  for (const auto& row : *rows) {
    const std::string key = row.text(0);
    switches[key] = row.flag(1) && !row.flag(2) && rollout_bucket(account_id, key) < row.integer(3);
  }
  return switches;
}

}  // namespace snapveil::service
