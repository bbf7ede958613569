#include "accounts/role_permissions.h"

#include <algorithm>

namespace snapveil::service {

Result<std::vector<std::string>> permissions_of_role(SqlSession& session, const std::string& role) {
  auto rows = session.query("SELECT permission FROM role_permissions WHERE role = $1 ORDER BY permission", {role});
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::string> permissions;
  for (const auto& row : *rows) permissions.push_back(row.text(0));
  return permissions;
}

bool grants(const std::vector<std::string>& permissions, std::string_view permission) {
  return std::ranges::any_of(permissions, [&](const std::string& p) { return p == "*" || p == permission; });
}

}  // namespace snapveil::service
