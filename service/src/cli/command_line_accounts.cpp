/*
 * Creates an account with a new temporary password and writes its "users.create" audit entry under
 * the command-line actor. Both happen inside one transact_value call, so the account and its audit
 * row go through the same session.
 */
#include "cli/command_line_accounts.h"

#include "accounts/audit_log.h"
#include "auth/secrets.h"
#include "common/clock.h"

namespace snapveil::service {

Result<CreatedAccount> create_account_from_command_line(Database& database, const std::string& name,
                                                        const std::string& role) {
  const Clock clock = system_clock();
  // The password is made before the transaction opens, so a failure here never touches the
  // database.
  auto temporary = new_temporary_password(PasswordCost::interactive());
  if (!temporary) return std::unexpected(temporary.error());
  return database.transact_value<CreatedAccount>([&](SqlSession& session) -> Result<CreatedAccount> {
    auto account = create_account(session, name, role, *temporary, clock());
    if (!account) return account;
    auto audited = write_audit(session, command_line_actor(), {"users.create", "account", account->account.id},
                               new_uuid(), iso_time(clock()));
    // A failed audit write makes the whole transaction callback fail, even though the account row
    // was already inserted in this session.
    if (!audited) return std::unexpected(audited.error());
    return account;
  });
}

}  // namespace snapveil::service
