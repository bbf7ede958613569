/*
 * Serves an account's privacy rights: an export of what the service keeps about it, anonymisation
 * in place, and scrubbing the contact data of its privacy requests. Export and anonymisation both
 * begin with account_to_manage. Both therefore run under the lock of account changes with the
 * account's row held, and both answer 404 for an unknown id. Anonymisation also passes the guards
 * of a change that takes access away.
 */
#include "accounts/account_privacy.h"

#include "accounts/auth_sessions.h"
#include "auth/secrets.h"
#include "store/text_records.h"

namespace snapveil::service {
namespace {

// Runs a query whose only parameter, $1, is the account id, and turns its rows into records keyed
// by the given column names.
Result<nlohmann::ordered_json> records(SqlSession& session, const std::string& sql, const std::string& account_id,
                                       std::initializer_list<std::string_view> names) {
  auto rows = session.query(sql, {account_id});
  if (!rows) return std::unexpected(rows.error());
  return text_records(*rows, names);
}

std::string deleted_address(const std::string& account_id) { return account_id + "@deleted.invalid"; }

}  // namespace

Done forget_privacy_request_contact(SqlSession& session, const std::string& account_id) {
  // Covers every privacy request of the account; an account with none still succeeds.
  auto updated = session.query("UPDATE privacy_requests SET account_email = $2, notes = '' WHERE account_id = $1",
                               {account_id, deleted_address(account_id)});
  if (!updated) return std::unexpected(updated.error());
  return {};
}

Result<nlohmann::ordered_json> export_account_data(SqlSession& session, const std::string& account_id) {
  auto account = account_to_manage(session, account_id);
  if (!account) return std::unexpected(account.error());
  const Account& a = *account;
  const auto nullable = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  // Unlike the admin record, the export leaves out the admin note and the forced-change flag and
  // adds the e-mail confirmation time.
  nlohmann::ordered_json data{{"account",
                               {{"id", a.id},
                                {"email", a.email},
                                {"username", nullable(a.username)},
                                {"role", a.role},
                                {"accountStatus", a.account_status},
                                {"termsAcceptedVersion", a.terms_accepted_version},
                                {"emailConfirmedAt", nullable(a.email_confirmed_at)},
                                {"lastSignInAt", nullable(a.last_sign_in_at)},
                                {"createdAt", a.created_at}}}};
  const struct {
    const char* member;
    const char* sql;
    std::initializer_list<std::string_view> names;
  } parts[] = {
      {"termsAcceptances",
       "SELECT terms_version, accepted_at FROM terms_acceptances WHERE account_id = $1 ORDER BY accepted_at",
       {"terms_version", "accepted_at"}},
      {"supportRequests",
       "SELECT id, category, subject, message, app_version, status, public_response, created_at FROM "
       "support_requests WHERE account_id = $1 ORDER BY created_at",
       {"id", "category", "subject", "message", "app_version", "status", "public_response", "created_at"}},
      {"privacyRequests",
       "SELECT id, request_type, notes, status, created_at, completed_at FROM privacy_requests WHERE account_id = $1 "
       "ORDER BY created_at",
       {"id", "request_type", "notes", "status", "created_at", "completed_at"}},
      {"announcementMarks",
       "SELECT announcement_id, read_at, dismissed_at FROM announcement_states WHERE account_id = $1 "
       "ORDER BY announcement_id",
       {"announcement_id", "read_at", "dismissed_at"}},
      {"signInAddresses",
       "SELECT client_address, signed_in_at FROM sign_in_addresses WHERE account_id = $1 ORDER BY signed_in_at",
       {"client_address", "signed_in_at"}},
  };
  // Each part becomes a member named as listed, in the listed order; one failed query fails the
  // whole export.
  for (const auto& part : parts) {
    auto listed = records(session, part.sql, a.id, part.names);
    if (!listed) return std::unexpected(listed.error());
    data[part.member] = std::move(*listed);
  }
  data["screenshots"] = "None: screenshots, recognised text and redactions never leave the user's device.";
  return data;
}

// Anonymising takes access away, so the guards refuse it for the actor's own account and for the
// last active Global Admin.
Done anonymise_account(SqlSession& session, const Actor& actor, const std::string& account_id, const std::string& now) {
  auto target = account_to_manage(session, account_id);
  if (!target) return std::unexpected(target.error());
  if (auto allowed = check_account_change(session, actor, *target, true); !allowed) return allowed;
  // Nobody knows the replacement password: the account can never sign in again. A random
  // token of 32 bytes is never guessed, so its hash needs no cost: the transaction, which
  // holds the lock of account changes, is not kept open for a costly one.
  auto hash = hash_password(random_token(32), PasswordCost::minimum());
  if (!hash) return std::unexpected(internal_failure(hash.error()));
  const std::string address = deleted_address(target->id);
  // The account row is rewritten first; then its support requests, announcement marks,
  // announcement targets and sign-in addresses are deleted, while terms acceptances and privacy
  // requests stay. The loop stops at the first failed query and returns its error.
  const std::pair<const char*, SqlParams> steps[] = {
      {"UPDATE accounts SET email = $2, username = NULL, password_hash = $3, account_status = 'closed', "
       "admin_notes = '', last_sign_in_at = NULL, updated_at = $4 WHERE id = $1",
       {target->id, address, *hash, now}},
      {"DELETE FROM support_requests WHERE account_id = $1", {target->id}},
      {"DELETE FROM announcement_states WHERE account_id = $1", {target->id}},
      {"DELETE FROM announcement_targets WHERE account_id = $1", {target->id}},
      {"DELETE FROM sign_in_addresses WHERE account_id = $1", {target->id}},
  };
  for (const auto& [sql, params] : steps) {
    if (auto done = session.query(sql, params); !done) return std::unexpected(done.error());
  }
  // The privacy requests take the same deleted address as the account row.
  if (auto forgotten = forget_privacy_request_contact(session, target->id); !forgotten) return forgotten;
  // A closed account's sessions would otherwise stay and keep being renewed, so they are ended
  // here as well.
  return revoke_account_sessions(session, target->id, now);
}

}  // namespace snapveil::service
