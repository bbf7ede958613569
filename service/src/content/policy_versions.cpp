/*
 * publish_policy writes a policy as a new row whose version is one above the highest recorded, and
 * tries again when a concurrent publisher takes that number. policy_history reads recorded
 * versions back newest first. admin_policy_json renders one policy with the stored column names.
 */
#include "content/policy_versions.h"

#include "auth/secrets.h"
#include "store/text_records.h"

namespace snapveil::service {

Result<std::int64_t> publish_policy(SqlSession& session, const ProductPolicy& p, const std::string& reason,
                                    const std::string& created_by, const std::string& now) {
  // The parameters are in the order of $1 to $12 in the statement. Booleans go in as 0 or 1, and a
  // missing retention or an empty creator becomes NULL.
  const SqlParams params{new_uuid(),
                         nlohmann::json(p.max_file_size_mb).dump(),
                         p.min_supported_app_version,
                         p.current_terms_version,
                         p.support_url,
                         std::int64_t{p.maintenance_mode},
                         std::int64_t{p.maintenance_allow_local_tools},
                         p.maintenance_message,
                         p.data_retention_days ? SqlValue(*p.data_retention_days) : SqlValue(nullptr),
                         reason,
                         created_by.empty() ? SqlValue(nullptr) : SqlValue(created_by),
                         now};
  // A publisher that loses the race for the next number waits for the winner to commit,
  // inserts nothing, and takes the number after it on its next attempt. The file size goes
  // in as text so that both back ends keep a fractional limit exactly.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // On an empty table MAX gives NULL, so the first version is 1. The WHERE clause lets SQLite
    // read ON CONFLICT as the upsert clause rather than as part of the SELECT. A conflict on
    // version returns no row.
    auto inserted = session.query(
        "INSERT INTO product_policies (id, version, max_file_size_mb, min_supported_app_version, "
        "current_terms_version, support_url, maintenance_mode, maintenance_allow_local_tools, maintenance_message, "
        "data_retention_days, reason, created_by, created_at) SELECT CAST($1 AS TEXT), COALESCE(MAX(version), 0) + 1, "
        "CAST($2 AS DOUBLE PRECISION), CAST($3 AS TEXT), CAST($4 AS INTEGER), CAST($5 AS TEXT), CAST($6 AS INTEGER), "
        "CAST($7 AS INTEGER), CAST($8 AS TEXT), CAST($9 AS INTEGER), CAST($10 AS TEXT), CAST($11 AS TEXT), "
        "CAST($12 AS TEXT) FROM product_policies WHERE 1 = 1 ON CONFLICT (version) DO NOTHING RETURNING version",
        params);
    if (!inserted) return std::unexpected(inserted.error());
    if (!inserted->empty()) return inserted->front().integer(0);
  }
  // This is reached only when all 8 attempts found their version already taken.
  return std::unexpected(refusal(409, "Another policy change was published at the same time; try again."));
}

Result<nlohmann::ordered_json> policy_history(SqlSession& session, std::int64_t limit) {
  auto rows = session.query(
      "SELECT id, version, reason, created_at FROM product_policies ORDER BY version DESC LIMIT $1", {limit});
  if (!rows) return std::unexpected(rows.error());
  auto history = text_records(*rows, {"id", "version", "reason", "created_at"});
  // text_records gives the version as text, so it is put back as a number by row index; the
  // history therefore matches the rows one for one.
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
  // An absent retention leaves the member out rather than writing null.
  if (p.data_retention_days) policy["data_retention_days"] = *p.data_retention_days;
  return policy;
}

}  // namespace snapveil::service
