#include "content/policy_versions.h"

#include "auth/secrets.h"
#include "store/text_records.h"

namespace snapveil::service {

Result<std::int64_t> publish_policy(SqlSession& session, const ProductPolicy& p, const std::string& reason,
                                    const std::string& created_by, const std::string& now) {
  auto latest = session.query("SELECT COALESCE(MAX(version), 0) FROM product_policies");
  if (!latest) return std::unexpected(latest.error());
  const std::int64_t version = latest->front().integer(0) + 1;
  const std::string id = new_uuid();
  // The file size goes in as text so that both back ends keep a fractional limit exactly.
  auto inserted = session.query(
      "INSERT INTO product_policies (id, version, max_file_size_mb, min_supported_app_version, current_terms_version, "
      "support_url, maintenance_mode, maintenance_allow_local_tools, maintenance_message, data_retention_days, "
      "reason, created_by, created_at) VALUES ($1, $2, CAST($3 AS DOUBLE PRECISION), $4, $5, $6, $7, $8, $9, $10, "
      "$11, $12, $13)",
      {id, version, nlohmann::json(p.max_file_size_mb).dump(), p.min_supported_app_version, p.current_terms_version,
       p.support_url, std::int64_t{p.maintenance_mode}, std::int64_t{p.maintenance_allow_local_tools},
       p.maintenance_message, p.data_retention_days ? SqlValue(*p.data_retention_days) : SqlValue(nullptr), reason,
       created_by.empty() ? SqlValue(nullptr) : SqlValue(created_by), now});
  if (!inserted) return std::unexpected(inserted.error());
  return version;
}

Result<nlohmann::ordered_json> policy_history(SqlSession& session, std::int64_t limit) {
  auto rows = session.query(
      "SELECT id, version, reason, created_at FROM product_policies ORDER BY version DESC LIMIT $1", {limit});
  if (!rows) return std::unexpected(rows.error());
  auto history = text_records(*rows, {"id", "version", "reason", "created_at"});
  for (std::size_t i = 0; i < rows->size(); ++i) history[i]["version"] = (*rows)[i].integer(1);
  return history;
}

nlohmann::ordered_json admin_policy_json(const ProductPolicy& p) {
  nlohmann::ordered_json policy{{"version", p.version},
                                {"max_file_size_mb", p.max_file_size_mb},
                                {"min_supported_app_version", p.min_supported_app_version},
                                {"current_terms_version", p.current_terms_version},
                                {"support_url", p.support_url},
                                {"maintenance_mode", p.maintenance_mode},
                                {"maintenance_allow_local_tools", p.maintenance_allow_local_tools},
                                {"maintenance_message", p.maintenance_message}};
  if (p.data_retention_days) policy["data_retention_days"] = *p.data_retention_days;
  return policy;
}

}  // namespace snapveil::service
