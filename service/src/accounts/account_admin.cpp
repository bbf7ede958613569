#include "accounts/account_admin.h"

#include <algorithm>

#include "accounts/auth_sessions.h"
#include "accounts/sign_in_throttle.h"
#include "auth/secrets.h"
#include "common/clock.h"

namespace snapveil::service {
namespace {

bool all_of_chars(std::string_view text, std::string_view extra) {
  return std::ranges::all_of(text, [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos;
  });
}

bool is_command_line(const Actor& actor) { return actor.id.empty(); }

}  // namespace

Result<std::string> account_address(std::string_view name) {
  const std::string address = normalize_sign_in_name(name);
  const auto at = address.find('@');
  const std::string_view local = std::string_view(address).substr(0, at);
  const std::string_view domain = std::string_view(address).substr(at + 1);
  if (local.empty() || local.size() > 64 || !all_of_chars(local, "._+-") || domain.size() < 3 || domain.size() > 190 ||
      domain.find('.') == std::string_view::npos || !all_of_chars(domain, ".-") || domain.front() == '.' ||
      domain.back() == '.') {
    return std::unexpected(refusal(
        400, "Use a user name of letters, digits, dots, dashes or underscores (at most 64), or an e-mail address."));
  }
  return address;
}

Result<TemporaryPassword> new_temporary_password(PasswordCost cost) {
  std::string password = temporary_password();
  auto hash = hash_password(password, cost);
  if (!hash) return std::unexpected(internal_failure(hash.error()));
  return TemporaryPassword{std::move(password), std::move(*hash)};
}

Result<CreatedAccount> create_account(SqlSession& session, std::string_view name, const std::string& role,
                                      const TemporaryPassword& temporary, std::int64_t now_micros) {
  if (!is_known_role(role)) return std::unexpected(refusal(400, "role is not a known value."));
  auto address = account_address(name);
  if (!address) return std::unexpected(address.error());
  const auto taken = [] { return std::unexpected(refusal(409, "An account with this name already exists.")); };
  auto existing = find_account_by_email(session, *address);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return taken();
  const std::string now = iso_time(now_micros);
  const bool bare_name = address->ends_with("@" + std::string(kSignInDomain));
  Account account{new_uuid(),
                  *address,
                  bare_name ? std::optional(address->substr(0, address->find('@'))) : std::nullopt,
                  temporary.hash,
                  role,
                  std::string(kActive),
                  true,
                  0,
                  now,
                  "",
                  std::nullopt,
                  now,
                  seconds_of(now_micros),
                  now,
                  true};
  // The name may have been taken since it was looked up, by a transaction that committed
  // meanwhile on a shared database.
  auto inserted = insert_account(session, account);
  if (!inserted) return std::unexpected(inserted.error());
  if (!*inserted) return taken();
  // Guesses at the name before it was an account were not guesses at its password.
  if (auto ended = end_password_brakes(session, account.email); !ended) return std::unexpected(ended.error());
  return CreatedAccount{std::move(account), temporary.password};
}

Result<Account> account_to_manage(SqlSession& session, const std::string& account_id) {
  // Account changes queue here, before anything is read, so that the guards count accounts
  // no concurrent change can alter before this one writes. The account's row is held next:
  // a sign-in of it under way is waited for here, and the change's own writes of the row
  // then wait for nothing.
  if (auto held = session.hold(TransactionLock::account_changes); !held) return std::unexpected(held.error());
  auto account = hold_account(session, account_id);
  if (!account) return std::unexpected(account.error());
  if (!*account) return std::unexpected(refusal(404, "Account not found."));
  return std::move(**account);
}

Done check_account_change(SqlSession& session, const Actor& actor, const Account& target, bool takes_access_away) {
  if (!is_command_line(actor) && is_admin_role(target.role) && actor.role != "global_admin") {
    return std::unexpected(refusal(403, "Only a Global Admin can change another admin account."));
  }
  if (!takes_access_away) return {};
  if (actor.id == target.id) {
    return std::unexpected(refusal(403, "You cannot suspend, delete or demote your own account."));
  }
  if (target.role == "global_admin" && target.account_status == kActive) {
    auto admins = count_active_global_admins(session);
    if (!admins) return std::unexpected(admins.error());
    if (*admins <= 1) {
      return std::unexpected(refusal(403, "The last active Global Admin cannot be suspended, deleted or demoted."));
    }
  }
  return {};
}

Done reset_account_password(SqlSession& session, const Actor& actor, const std::string& account_id,
                            const TemporaryPassword& temporary, const std::string& now) {
  auto target = account_to_manage(session, account_id);
  if (!target) return std::unexpected(target.error());
  if (auto allowed = check_account_change(session, actor, *target, false); !allowed) {
    return std::unexpected(allowed.error());
  }
  if (auto updated = set_generated_password(session, target->id, temporary.hash, now); !updated) return updated;
  if (auto ended = end_password_brakes(session, target->email); !ended) return ended;
  return revoke_account_sessions(session, target->id, now);
}

Done set_account_status(SqlSession& session, const Actor& actor, const std::string& account_id,
                        const std::string& status, const std::string& now) {
  if (status != "active" && status != "suspended" && status != "closed") {
    return std::unexpected(refusal(400, "status is not a known value."));
  }
  auto target = account_to_manage(session, account_id);
  if (!target) return std::unexpected(target.error());
  if (auto allowed = check_account_change(session, actor, *target, status != kActive); !allowed) return allowed;
  if (auto updated = update_account_status(session, target->id, status, now); !updated) return updated;
  // A suspended or closed account keeps its sessions, and refresh keeps renewing them, since
  // refresh tokens do not expire: they can only read the account's own status. Reactivating
  // ends them all, so that no session from before comes back to life; a refresh then hears
  // that its session has ended.
  if (status == kActive && target->account_status != kActive) return revoke_account_sessions(session, target->id, now);
  return {};
}

nlohmann::ordered_json managed_account_json(const Account& a) {
  return {{"id", a.id},
          {"email", a.email},
          {"username", a.username ? nlohmann::ordered_json(*a.username) : nlohmann::ordered_json(nullptr)},
          {"role", a.role},
          {"accountStatus", a.account_status},
          {"mustChangePassword", a.must_change_password},
          {"termsAcceptedVersion", a.terms_accepted_version},
          {"lastSignInAt",
           a.last_sign_in_at ? nlohmann::ordered_json(*a.last_sign_in_at) : nlohmann::ordered_json(nullptr)},
          {"createdAt", a.created_at},
          {"adminNotes", a.admin_notes}};
}

}  // namespace snapveil::service
