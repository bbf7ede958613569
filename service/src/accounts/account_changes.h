#pragma once
// The administrators' further account changes, under the guards of account_admin.h:
// role, forced password change, private note and permanent deletion.

#include <string>

#include "accounts/account_admin.h"

namespace snapveil::service {

/** The most characters a private admin note may hold. */
inline constexpr std::size_t kMaxAdminNote = 2000;

/** Sets the role; moving to a role with less access counts as a demotion for the guards. */
Done set_account_role(SqlSession& session, const Actor& actor, const std::string& account_id, const std::string& role,
                      const std::string& now);

/** The account must choose a new password at its next sign-in. */
Done require_password_change(SqlSession& session, const Actor& actor, const std::string& account_id,
                             const std::string& now);

Done set_admin_note(SqlSession& session, const Actor& actor, const std::string& account_id, const std::string& note,
                    const std::string& now);

/** Removes the account with its sessions, tokens, marks and support requests; its privacy requests keep no address. */
Done delete_account(SqlSession& session, const Actor& actor, const std::string& account_id);

}  // namespace snapveil::service
