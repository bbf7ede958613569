#include "content/product_policy.h"

namespace snapveil::service {

Result<ProductPolicy> current_policy(SqlSession& session) {
  auto rows = session.query(
      "SELECT id, version, max_file_size_mb, min_supported_app_version, current_terms_version, support_url, "
      "maintenance_mode, maintenance_allow_local_tools, maintenance_message, data_retention_days "
      "FROM product_policies ORDER BY version DESC LIMIT 1");
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return ProductPolicy{};
  const auto& r = rows->front();
  return ProductPolicy{r.text(0), r.integer(1), r.number(2), r.text(3), r.integer(4), r.text(5), r.flag(6),
                       r.flag(7), r.text(8), r.at(9) ? std::optional(r.integer(9)) : std::nullopt};
}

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
