#pragma once
// Roles and their permissions, the service's own table. "*" grants every permission.

#include <string>
#include <vector>

#include "store/database.h"

namespace snapveil::service {

Result<std::vector<std::string>> permissions_of_role(SqlSession& session, const std::string& role);
bool grants(const std::vector<std::string>& permissions, std::string_view permission);

}  // namespace snapveil::service
