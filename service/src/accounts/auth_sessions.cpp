#include "accounts/auth_sessions.h"

#include "auth/secrets.h"
#include "common/clock.h"

namespace snapveil::service {
namespace {

// How long after its use (the start of the refresh that used it) a token still gets a successor
// when it comes again: the client library sends a refresh that met a 502, 503 or 504 again
// 0.2 seconds after that answer and then after pauses that double (0.4, 0.8, 1.6 seconds...),
// so a refresh whose answer was lost comes back within seconds.
constexpr std::int64_t kRetrySeconds = 10;
// The used tokens a session keeps, newest first. A copied token is met when it comes back
// within the next twenty uses of the session: at the page's pace (one refresh per access
// token) that is hours of refreshes by whoever holds the session meanwhile.
constexpr std::int64_t kKeptUsedTokens = 20;
// Ended sessions are kept 30 days, so that a client that comes back within them hears that
// its sign-in ended; each pass removes at most this many, so that no request carries a
// backlog.
constexpr std::int64_t kEndedSessionsKeptSeconds = 30 * 86400;
constexpr std::int64_t kEndedSessionsPerBatch = 100;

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
                         const std::string& now, const std::optional<std::string>& parent_hash) {
  return expect_done(session.query(
      "INSERT INTO refresh_tokens (token_hash, session_id, used, created_at, parent_hash) VALUES ($1, $2, 0, $3, $4)",
      {token_hash, session_id, now, parent_hash ? SqlValue(*parent_hash) : SqlValue(nullptr)}));
}

Result<RefreshUse> use_refresh_token(SqlSession& session, const std::string& token_hash, std::int64_t now_seconds) {
  // One statement claims the token, so two nodes can never both rotate it.
  auto claimed = session.query(
      "UPDATE refresh_tokens SET used = 1, used_at = $2 WHERE token_hash = $1 AND used = 0 AND session_id IN "
      "(SELECT id FROM auth_sessions WHERE revoked_at IS NULL) RETURNING session_id",
      {token_hash, now_seconds});
  if (!claimed) return std::unexpected(claimed.error());
  auto known = session.query(
      "SELECT t.session_id, s.account_id, t.used, t.used_at, s.revoked_at FROM refresh_tokens t "
      "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = $1",
      {token_hash});
  if (!known) return std::unexpected(known.error());
  if (known->empty()) return RefreshUse{};
  const SqlRow& row = known->front();
  RefreshUse use{RefreshUse::Kind::fresh, row.text(0), row.text(1)};
  if (claimed->empty()) {
    use.kind = row.flag(2) ? RefreshUse::Kind::reused : RefreshUse::Kind::ended;
    // A token used by the release before has no time of use, and gets no retry.
    const bool moments_ago = row.at(3) && now_seconds - row.integer(3) < kRetrySeconds;
    if (use.kind == RefreshUse::Kind::reused && moments_ago && !row.at(4)) {
      // Retries of one token queue here, so that each retires the successor of the one before.
      if (auto held = session.hold(TransactionLock::session_tokens, {use.session_id}); !held) {
        return std::unexpected(held.error());
      }
      auto retired = session.query(
          "UPDATE refresh_tokens SET used = 1, used_at = $2 WHERE parent_hash = $1 AND used = 0 RETURNING token_hash",
          {token_hash, now_seconds});
      if (!retired) return std::unexpected(retired.error());
      if (!retired->empty()) use.kind = RefreshUse::Kind::retried;
    }
  }
  if (use.kind != RefreshUse::Kind::fresh && use.kind != RefreshUse::Kind::retried) return use;
  // Tokens used by the release before have no time of use: they count as the oldest.
  auto pruned = session.query(
      "DELETE FROM refresh_tokens WHERE session_id = $1 AND used = 1 AND token_hash NOT IN (SELECT token_hash FROM "
      "refresh_tokens WHERE session_id = $1 AND used = 1 ORDER BY COALESCE(used_at, 0) DESC LIMIT $2)",
      {use.session_id, kKeptUsedTokens});
  if (!pruned) return std::unexpected(pruned.error());
  return use;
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

Done forget_ended_sessions(SqlSession& session, std::int64_t now_micros) {
  return expect_done(
      session.query("DELETE FROM auth_sessions WHERE id IN (SELECT id FROM auth_sessions WHERE revoked_at < $1 "
                    "ORDER BY revoked_at LIMIT $2)",
                    {iso_time(now_micros - kEndedSessionsKeptSeconds * 1'000'000), kEndedSessionsPerBatch}));
}

}  // namespace snapveil::service
