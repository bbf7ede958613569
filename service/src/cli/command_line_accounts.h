#pragma once
// Accounts created from the command line, audited with the actor "command line".

#include "accounts/account_admin.h"
#include "store/database.h"

namespace snapveil::service {

Result<CreatedAccount> create_account_from_command_line(Database& database, const std::string& name,
                                                        const std::string& role);

}  // namespace snapveil::service
