/*
 * Reads and writes rows of the accounts table through a SqlSession and turns each row into an
 * Account. Every read selects the same column list, so account_of can map columns by position;
 * find_one, hold_account, list_accounts and live_session_account_query all build on that list.
 * Writes are single statements whose errors pass back through the Result. Where a caller must know
 * whether a row changed, the statement returns ids, and the answer is whether any came back. The
 * generated-password flag is not stored: the select works it out by comparing two stored hashes.
 */
#include "accounts/account_records.h"

#include <algorithm>
#include <cctype>

namespace snapveil::service {
namespace {

// account_of reads these columns by position, so adding or moving one means changing both. The
// last column is 1 only while the current hash is still the one set_generated_password wrote. It
// reads 0 once another hash replaces it, and also when generated_password_hash is NULL, because
// that comparison is not true.
constexpr std::string_view kColumns =
    "id, email, username, password_hash, role, account_status, must_change_password, terms_accepted_version, "
    "email_confirmed_at, admin_notes, last_sign_in_at, created_at, created_epoch, updated_at, "
    "CASE WHEN generated_password_hash = password_hash THEN 1 ELSE 0 END";

// The argument order must follow Account's field order. Columns 2, 8 and 10 fill the optional
// fields, and column 14 is the derived flag that becomes generated_password.
Account account_of(const SqlRow& row) {
  return Account{row.text(0), row.text(1),  row.at(2),       row.text(3),  row.text(4),
                 row.text(5), row.flag(6),  row.integer(7),  row.at(8),    row.text(9),
                 row.at(10),  row.text(11), row.integer(12), row.text(13), row.flag(14)};
}

// `where` is pasted into the SQL text as it stands, so values must go through `params` as $n
// placeholders.
SqlQuery account_query(std::string_view where, SqlParams params) {
  return {std::string("SELECT ") + std::string(kColumns) + " FROM accounts WHERE " + std::string(where),
          std::move(params)};
}

// Only the first matching row is used; no match gives nullopt, and a query error passes through
// unchanged.
Result<std::optional<Account>> find_one(SqlSession& session, std::string_view where, const SqlParams& params) {
  const SqlQuery query = account_query(where, params);
  auto rows = session.query(query.sql, query.params);
  if (!rows) return std::unexpected(rows.error());
  return first_account_of(*rows);
}

// Keeps only success or failure and drops any returned rows.
Done expect_done(Result<SqlRows> rows) {
  if (!rows) return std::unexpected(rows.error());
  return {};
}

}  // namespace

bool is_admin_role(std::string_view role) {
  return role == "global_admin" || role == "support_admin" || role == "read_only_admin";
}

bool is_known_role(std::string_view role) { return role == "user" || is_admin_role(role); }

std::string normalize_sign_in_name(std::string_view name) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  std::string address(name);
  std::transform(address.begin(), address.end(), address.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (address.find('@') == std::string::npos) address += "@" + std::string(kSignInDomain);
  return address;
}

Result<std::optional<Account>> find_account_by_email(SqlSession& session, const std::string& email) {
  return find_one(session, "email = $1", {email});
}

Result<std::optional<Account>> find_account_by_id(SqlSession& session, const std::string& id) {
  return find_one(session, "id = $1", {id});
}

// An update that changes nothing takes the row's lock on both back ends (SQLite has no
// SELECT ... FOR UPDATE, and its writers hold the whole database anyway). On PostgreSQL it
// reads the row as the change it waited for left it.
Result<std::optional<Account>> hold_account(SqlSession& session, const std::string& id) {
  auto rows = session.query_waiting(
      "UPDATE accounts SET updated_at = updated_at WHERE id = $1 RETURNING " + std::string(kColumns), {id});
  if (!rows) return std::unexpected(rows.error());
  return first_account_of(*rows);
}

std::optional<Account> first_account_of(const SqlRows& rows) {
  if (rows.empty()) return std::nullopt;
  return account_of(rows.front());
}

// $1 is the session id and $2 the account id, in that order in the params. No row comes back when
// the session is missing, revoked or belongs to another account.
SqlQuery live_session_account_query(const std::string& session_id, const std::string& account_id) {
  return account_query(
      "id = $2 AND EXISTS (SELECT 1 FROM auth_sessions s WHERE s.id = $1 AND s.account_id = accounts.id "
      "AND s.revoked_at IS NULL)",
      {session_id, account_id});
}

// Newest accounts come first, and accounts created at the same time are ordered by address.
Result<std::vector<Account>> list_accounts(SqlSession& session) {
  auto rows =
      session.query(std::string("SELECT ") + std::string(kColumns) + " FROM accounts ORDER BY created_at DESC, email");
  if (!rows) return std::unexpected(rows.error());
  std::vector<Account> accounts;
  for (const auto& row : *rows) accounts.push_back(account_of(row));
  return accounts;
}

// optional_text turns a missing value into SQL NULL. When the address already exists, ON CONFLICT
// returns no row, so the result is false rather than an error. A generated password also stores
// its hash in generated_password_hash, which makes the derived column read 1.
Result<bool> insert_account(SqlSession& session, const Account& a) {
  const auto optional_text = [](const std::optional<std::string>& v) -> SqlValue {
    return v ? SqlValue(*v) : SqlValue(nullptr);
  };
  auto inserted = session.query(
      "INSERT INTO accounts (id, email, username, password_hash, role, account_status, must_change_password, "
      "terms_accepted_version, email_confirmed_at, admin_notes, last_sign_in_at, created_at, created_epoch, "
      "updated_at, generated_password_hash) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, "
      "$15) "
      "ON CONFLICT (email) DO NOTHING RETURNING id",
      {a.id, a.email, optional_text(a.username), a.password_hash, a.role, a.account_status,
       std::int64_t{a.must_change_password}, a.terms_accepted_version, optional_text(a.email_confirmed_at),
       a.admin_notes, optional_text(a.last_sign_in_at), a.created_at, a.created_epoch, a.updated_at,
       a.generated_password ? SqlValue(a.password_hash) : SqlValue(nullptr)});
  if (!inserted) return std::unexpected(inserted.error());
  return !inserted->empty();
}

// Writing the same $2 into both hash columns is what makes the derived flag read 1 until the
// password is replaced.
Done set_generated_password(SqlSession& session, const std::string& id, const std::string& hash,
                            const std::string& now) {
  return expect_done(
      session.query("UPDATE accounts SET password_hash = $2, generated_password_hash = $2, must_change_password = 1, "
                    "updated_at = $3 WHERE id = $1",
                    {id, hash, now}));
}

// The WHERE clause matches only the hash the caller read, so if another request replaced it first,
// no row is returned and the result is false. generated_password_hash is left as it is, so
// afterwards the two hashes differ and the flag reads 0.
Result<bool> replace_temporary_password(SqlSession& session, const std::string& id, const std::string& temporary_hash,
                                        const std::string& hash, const std::string& now) {
  auto replaced = session.query_waiting(
      "UPDATE accounts SET password_hash = $3, must_change_password = 0, updated_at = $4 "
      "WHERE id = $1 AND password_hash = $2 AND must_change_password = 1 RETURNING id",
      {id, temporary_hash, hash, now});
  if (!replaced) return std::unexpected(replaced.error());
  return !replaced->empty();
}

Done update_account_status(SqlSession& session, const std::string& id, const std::string& status,
                           const std::string& now) {
  return expect_done(
      session.query("UPDATE accounts SET account_status = $2, updated_at = $3 WHERE id = $1", {id, status, now}));
}

// updated_at is left unchanged here, unlike the other updates.
Done record_sign_in(SqlSession& session, const std::string& id, const std::string& now) {
  return expect_done(session.query("UPDATE accounts SET last_sign_in_at = $2 WHERE id = $1", {id, now}));
}

// The `<` condition only ever raises the version: accepting 3 after 5 leaves 5. Success does not
// tell whether a row changed.
Done record_terms_accepted(SqlSession& session, const std::string& id, std::int64_t version, const std::string& now) {
  return expect_done(session.query_waiting(
      "UPDATE accounts SET terms_accepted_version = $2, updated_at = $3 WHERE id = $1 AND terms_accepted_version < $2",
      {id, version, now}));
}

// COUNT(*) always returns exactly one row, so front() has a row to read whenever the query
// succeeds.
Result<std::int64_t> count_active_global_admins(SqlSession& session) {
  auto rows = session.query("SELECT COUNT(*) FROM accounts WHERE role = 'global_admin' AND account_status = 'active'");
  if (!rows) return std::unexpected(rows.error());
  return rows->front().integer(0);
}

// Missing optional values become JSON null. email_confirmed_at fills both confirmation keys, and
// phone, the metadata, identities and is_anonymous are fixed values.
nlohmann::ordered_json user_json(const Account& a) {
  const auto nullable = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  return {{"id", a.id},
          {"aud", "authenticated"},
          {"role", "authenticated"},
          {"email", a.email},
          {"email_confirmed_at", nullable(a.email_confirmed_at)},
          {"confirmed_at", nullable(a.email_confirmed_at)},
          {"phone", ""},
          {"last_sign_in_at", nullable(a.last_sign_in_at)},
          {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
          {"user_metadata", nlohmann::ordered_json::object()},
          {"identities", nlohmann::ordered_json::array()},
          {"created_at", a.created_at},
          {"updated_at", a.updated_at},
          {"is_anonymous", false}};
}

}  // namespace snapveil::service
