/*
 * Reads product policies with one column list and turns the first row into a ProductPolicy by
 * column position. current_policy takes the highest version, policy_version takes one exact
 * version, and client_policy_json gives the client's camel-case view.
 */
#include "content/product_policy.h"

namespace snapveil::service {

namespace {

SqlQuery policy_query(std::string_view rest, SqlParams params) {
  return {
      "SELECT id, version, max_file_size_mb, min_supported_app_version, current_terms_version, support_url, "
      "maintenance_mode, maintenance_allow_local_tools, maintenance_message, data_retention_days "
      "FROM product_policies " +
          std::string(rest),
      std::move(params)};
}

std::optional<ProductPolicy> policy_of(const SqlRows& rows) {
  if (rows.empty()) return std::nullopt;
  const auto& r = rows.front();
  // Column positions must follow both the SELECT list and the member order of ProductPolicy. A
  // NULL data_retention_days becomes none.
  return ProductPolicy{
      r.text(0), r.integer(1), r.number(2), r.text(3), r.integer(4),
      r.text(5), r.flag(6),    r.flag(7),   r.text(8), r.at(9) ? std::optional(r.integer(9)) : std::nullopt};
}

}  // namespace

// ORDER BY version DESC with LIMIT 1 keeps only the highest version.
SqlQuery current_policy_query() { return policy_query("ORDER BY version DESC LIMIT 1", {}); }

// With no recorded version this is the struct's default: version 1, 20 MB, maintenance off, local
// tools allowed.
ProductPolicy current_policy_of(const SqlRows& rows) { return policy_of(rows).value_or(ProductPolicy{}); }

Result<ProductPolicy> current_policy(SqlSession& session) {
  const SqlQuery query = current_policy_query();
  auto rows = session.query(query.sql, query.params);
  if (!rows) return std::unexpected(rows.error());
  return current_policy_of(*rows);
}

Result<std::optional<ProductPolicy>> policy_version(SqlSession& session, std::int64_t version) {
  const SqlQuery query = policy_query("WHERE version = $1", {version});
  auto rows = session.query(query.sql, query.params);
  if (!rows) return std::unexpected(rows.error());
  return policy_of(*rows);
}

// The id and data_retention_days are left out.
nlohmann::ordered_json client_policy_json(const ProductPolicy& p) {
  return {{"version", p.version},
          {"currentTermsVersion", p.current_terms_version},
          {"maxFileSizeMb", p.max_file_size_mb},
          {"minSupportedAppVersion", p.min_supported_app_version},
          {"supportUrl", p.support_url},
          {"maintenanceMode", p.maintenance_mode},
          {"maintenanceAllowLocalTools", p.maintenance_allow_local_tools},
          {"maintenanceMessage", p.maintenance_message}};
}

}  // namespace snapveil::service
