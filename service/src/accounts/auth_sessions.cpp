#include "accounts/auth_sessions.h"

#include "auth/secrets.h"

namespace snapveil::service {
namespace {

Done expect_done(Result<SqlRows> rows) {
  if (!rows) return std::unexpected(rows.error());
  return {};
}

}  // namespace

Result<std::string> create_auth_session(SqlSession& session, const std::string& account_id, const std::string& now) {
  std::string id = new_uuid();
  auto inserted = session.query("INSERT INTO auth_sessions (id, account_id, created_at) VALUES ($1, $2, $3)",
                                {id, account_id, now});
  if (!inserted) return std::unexpected(inserted.error());
  return id;
}

Done store_refresh_token(SqlSession& session, const std::string& token_hash, const std::string& session_id,
                         const std::string& now) {
  return expect_done(
      session.query("INSERT INTO refresh_tokens (token_hash, session_id, used, created_at) VALUES ($1, $2, 0, $3)",
                    {token_hash, session_id, now}));
}

Result<RefreshUse> use_refresh_token(SqlSession& session, const std::string& token_hash) {
  // One statement claims the token, so two nodes can never both rotate it.
  auto claimed = session.query(
      "UPDATE refresh_tokens SET used = 1 WHERE token_hash = $1 AND used = 0 AND session_id IN "
      "(SELECT id FROM auth_sessions WHERE revoked_at IS NULL) RETURNING session_id",
      {token_hash});
  if (!claimed) return std::unexpected(claimed.error());
  auto known = session.query(
      "SELECT t.session_id, s.account_id, t.used FROM refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id "
      "WHERE t.token_hash = $1",
      {token_hash});
  if (!known) return std::unexpected(known.error());
  if (known->empty()) return RefreshUse{};
  const SqlRow& row = known->front();
  const auto kind = !claimed->empty() ? RefreshUse::Kind::fresh
                    : row.flag(2)     ? RefreshUse::Kind::reused
                                      : RefreshUse::Kind::ended;
  return RefreshUse{kind, row.text(0), row.text(1)};
}

Done revoke_auth_session(SqlSession& session, const std::string& session_id, const std::string& now) {
  return expect_done(session.query("UPDATE auth_sessions SET revoked_at = $2 WHERE id = $1 AND revoked_at IS NULL",
                                   {session_id, now}));
}

Done revoke_account_sessions(SqlSession& session, const std::string& account_id, const std::string& now,
                             const std::optional<std::string>& except) {
  return expect_done(session.query(
      "UPDATE auth_sessions SET revoked_at = $2 WHERE account_id = $1 AND revoked_at IS NULL AND id <> $3",
      {account_id, now, except.value_or("")}));
}

}  // namespace snapveil::service
