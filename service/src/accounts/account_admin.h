#pragma once
// Changes to accounts made by administrators and by the command line, with their guards:
// nobody suspends, deletes or demotes themselves; the last active global admin stays;
// only a global admin touches another admin.

#include <string>

#include "accounts/account_records.h"
#include "accounts/audit_log.h"
#include "auth/password_hash.h"

namespace snapveil::service {

struct CreatedAccount {
  Account account;
  std::string temporary_password;
};

/** The sign-in address of a new account's name: a bare user name lands under the fixed domain. */
Result<std::string> account_address(std::string_view name);

/** A one-time password and its hash. Hashing is slow: made before the transaction that stores it. */
struct TemporaryPassword {
  std::string password;
  std::string hash;
};
Result<TemporaryPassword> new_temporary_password(PasswordCost cost);

/** A confirmed account that must choose a new password (the temporary one) at first sign-in. */
Result<CreatedAccount> create_account(SqlSession& session, std::string_view name, const std::string& role,
                                      const TemporaryPassword& temporary, std::int64_t now_micros);

/** Gives the account the temporary password, and ends its sessions and the brakes counted
 *  against its old password. */
Done reset_account_password(SqlSession& session, const Actor& actor, const std::string& account_id,
                            const TemporaryPassword& temporary, const std::string& now);

/** Sets active, suspended or closed; reactivating a suspended or closed account ends its sessions. */
Done set_account_status(SqlSession& session, const Actor& actor, const std::string& account_id,
                        const std::string& status, const std::string& now);

/** The account by id, 404 when there is none; the transaction holds the lock of account changes
 *  and the account's row. */
Result<Account> account_to_manage(SqlSession& session, const std::string& account_id);

/** The guards of every account change; taking access away means suspending, closing, deleting or demoting. */
Done check_account_change(SqlSession& session, const Actor& actor, const Account& target, bool takes_access_away);

/** The record of an account in the admin lists. */
nlohmann::ordered_json managed_account_json(const Account& account);

}  // namespace snapveil::service
