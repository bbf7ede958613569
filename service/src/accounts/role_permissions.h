#pragma once
// Roles and their permissions, the service's own table. "*" grants every permission.

#include <string>
#include <vector>

#include "store/database.h"

namespace snapveil::service {

/** The permissions of the account's role: the statement to send with others, and the list of its rows. */
SqlQuery permissions_of_account_query(const std::string& account_id);
std::vector<std::string> permissions_of(const SqlRows& rows);
bool grants(const std::vector<std::string>& permissions, std::string_view permission);

}  // namespace snapveil::service
