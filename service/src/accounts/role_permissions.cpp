/*
 * Builds the query for an account's role permissions, sorted, and collects its first column.
 * `grants` holds when any entry is "*" or equals the asked permission.
 */
#include "accounts/role_permissions.h"

#include <algorithm>

namespace snapveil::service {

SqlQuery permissions_of_account_query(const std::string& account_id) {
  return {
      "SELECT p.permission FROM role_permissions p JOIN accounts a ON a.role = p.role WHERE a.id = $1 "
      "ORDER BY p.permission",
      {account_id}};
}

std::vector<std::string> permissions_of(const SqlRows& rows) {
  std::vector<std::string> permissions;
  for (const auto& row : rows) permissions.push_back(row.text(0));
  return permissions;
}

bool grants(const std::vector<std::string>& permissions, std::string_view permission) {
  // An empty list grants nothing, including to an account whose role has no rows.
  return std::ranges::any_of(permissions, [&](const std::string& p) { return p == "*" || p == permission; });
}

}  // namespace snapveil::service
