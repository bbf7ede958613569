/*
 * Applies single-row account changes for administrators: role, forced password change, admin note
 * and deletion. Each one first calls account_to_manage, which takes the lock of account changes
 * and holds the target's row. It then calls check_account_change, saying whether the change takes
 * access away. It writes only after both pass, and errors from either come back unchanged.
 */
#include "accounts/account_changes.h"

#include <array>
#include <ranges>

#include "accounts/account_privacy.h"

namespace snapveil::service {
namespace {

// Roles from the least to the most access.
constexpr std::array<std::string_view, 4> kRoleOrder = {"user", "read_only_admin", "support_admin", "global_admin"};

// Index in kRoleOrder, so "user" is 0 and "global_admin" 3; a role not in the list ranks 4.
std::ptrdiff_t access_rank(std::string_view role) { return std::ranges::find(kRoleOrder, role) - kRoleOrder.begin(); }

// Keeps a query's failure and drops its rows.
Done done_of(Result<SqlRows> rows) {
  if (!rows) return std::unexpected(rows.error());
  return {};
}

/** The account after the guards of a change that leaves its access as it is. */
Result<Account> guarded_target(SqlSession& session, const Actor& actor, const std::string& account_id,
                               bool takes_access_away) {
  auto target = account_to_manage(session, account_id);
  if (!target) return std::unexpected(target.error());
  if (auto allowed = check_account_change(session, actor, *target, takes_access_away); !allowed) {
    return std::unexpected(allowed.error());
  }
  return target;
}

}  // namespace

Done set_account_role(SqlSession& session, const Actor& actor, const std::string& account_id, const std::string& role,
                      const std::string& now) {
  if (!is_known_role(role)) return std::unexpected(refusal(400, "role is not a known value."));
  auto target = account_to_manage(session, account_id);
  if (!target) return std::unexpected(target.error());
  // Only a move to a lower rank counts: global_admin to support_admin is 2 < 3 and demotes, so the
  // self and last-global-admin guards apply; a promotion or the same role does not.
  const bool demotes = access_rank(role) < access_rank(target->role);
  if (auto allowed = check_account_change(session, actor, *target, demotes); !allowed) return allowed;
  return done_of(
      session.query("UPDATE accounts SET role = $2, updated_at = $3 WHERE id = $1", {target->id, role, now}));
}

Done require_password_change(SqlSession& session, const Actor& actor, const std::string& account_id,
                             const std::string& now) {
  auto target = guarded_target(session, actor, account_id, false);
  if (!target) return std::unexpected(target.error());
  return done_of(
      session.query("UPDATE accounts SET must_change_password = 1, updated_at = $2 WHERE id = $1", {target->id, now}));
}

Done set_admin_note(SqlSession& session, const Actor& actor, const std::string& account_id, const std::string& note,
                    const std::string& now) {
  auto target = guarded_target(session, actor, account_id, false);
  if (!target) return std::unexpected(target.error());
  return done_of(
      session.query("UPDATE accounts SET admin_notes = $2, updated_at = $3 WHERE id = $1", {target->id, note, now}));
}

Done delete_account(SqlSession& session, const Actor& actor, const std::string& account_id) {
  // Deletion takes access away, so deleting one's own account or the last active Global Admin is
  // refused.
  auto target = guarded_target(session, actor, account_id, true);
  if (!target) return std::unexpected(target.error());
  // Sessions, refresh tokens, announcement marks, support requests and terms acceptances
  // go with the row (ON DELETE CASCADE); privacy requests keep their record, not the person's address.
  if (auto forgotten = forget_privacy_request_contact(session, target->id); !forgotten) return forgotten;
  return done_of(session.query("DELETE FROM accounts WHERE id = $1", {target->id}));
}

}  // namespace snapveil::service
