#include "accounts/auth_sessions.h"

#include "auth/secrets.h"

namespace snapveil::service {
namespace {

// The used tokens a session keeps, of those used within the retry interval, newest first: what
// a retry needs (the token it repeats and the successor it retires), however fast the session
// is refreshed meanwhile. A token used before them is a reuse by its mark.
constexpr std::int64_t kKeptUsedTokens = 20;

/** Whether a use recorded at that second, by whichever node's clock, lies within the retry
 *  interval on this node's clock. A use that seems to lie ahead (recorded by a node whose clock runs ahead) is
 *  not: the interval never grows by the difference of clocks. */
bool within_retry_interval(const std::optional<std::string>& used_at, std::int64_t now_seconds) {
  if (!used_at) return false;  // used by the release before, which records no time of use
  const std::int64_t elapsed = now_seconds - std::stoll(*used_at);
  return elapsed >= 0 && elapsed < kRefreshRetrySeconds;
}

Done expect_done(Result<SqlRows> rows) {
  if (!rows) return std::unexpected(rows.error());
  return {};
}

/** The highest number of a token that the session has on record, 0 when it has none numbered
 *  (the release before, and this service before it numbered tokens, stored none). */
constexpr std::string_view kHighestNumberSql =
    "SELECT COALESCE(MAX(issue_number), 0) FROM refresh_tokens WHERE session_id = $1";

/** A token that no row holds: when it names a session under the service's mark, it is one of
 *  that session's tokens, used before the ones the session keeps, unless its number lies above
 *  every number on record (the database never recorded it). A token made before tokens were
 *  numbered is taken as used. */
Result<RefreshUse> unrecorded_use(SqlSession& session, const std::optional<TokenMark>& mark) {
  if (!mark) return RefreshUse{};
  auto found = session.query(
      "SELECT account_id, revoked_at, (" + std::string(kHighestNumberSql) + ") FROM auth_sessions WHERE id = $1",
      {mark->session_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return RefreshUse{};
  const SqlRow& row = found->front();
  if (mark->number && *mark->number > row.integer(2)) return RefreshUse{};
  return RefreshUse{row.at(1) ? RefreshUse::Kind::ended : RefreshUse::Kind::reused, mark->session_id, row.text(0)};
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
                         const std::string& now, std::int64_t number, const std::optional<std::string>& parent_hash) {
  return expect_done(session.query(
      "INSERT INTO refresh_tokens (token_hash, session_id, used, created_at, parent_hash, marked, issue_number) "
      "VALUES ($1, $2, 0, $3, $4, 2, $5)",
      {token_hash, session_id, now, parent_hash ? SqlValue(*parent_hash) : SqlValue(nullptr), number}));
}

Result<RefreshUse> use_refresh_token(SqlSession& session, const std::string& token_hash,
                                     const std::optional<TokenMark>& mark, std::int64_t now_seconds) {
  // One statement claims the token, so two nodes can never both rotate it.
  auto claimed = session.query_waiting(
      "UPDATE refresh_tokens SET used = 1, used_at = $2 WHERE token_hash = $1 AND used = 0 AND session_id IN "
      "(SELECT id FROM auth_sessions WHERE revoked_at IS NULL) RETURNING session_id",
      {token_hash, now_seconds});
  if (!claimed) return std::unexpected(claimed.error());
  auto known = session.query(
      "SELECT t.session_id, s.account_id, t.used, t.used_at, s.revoked_at FROM refresh_tokens t "
      "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = $1",
      {token_hash});
  if (!known) return std::unexpected(known.error());
  if (known->empty()) return unrecorded_use(session, mark);
  const SqlRow& row = known->front();
  RefreshUse use{RefreshUse::Kind::fresh, row.text(0), row.text(1)};
  if (claimed->empty()) {
    use.kind = row.flag(2) ? RefreshUse::Kind::reused : RefreshUse::Kind::ended;
    if (use.kind == RefreshUse::Kind::reused && within_retry_interval(row.at(3), now_seconds) && !row.at(4)) {
      // Retries of one token queue here, so that each retires the successor of the one before.
      if (auto held = session.hold(TransactionLock::session_tokens, {use.session_id}); !held) {
        return std::unexpected(held.error());
      }
      auto retired = session.query_waiting(
          "UPDATE refresh_tokens SET used = 1, used_at = $2 WHERE parent_hash = $1 AND used = 0 RETURNING token_hash",
          {token_hash, now_seconds});
      if (!retired) return std::unexpected(retired.error());
      if (!retired->empty()) use.kind = RefreshUse::Kind::retried;
    }
  }
  if (use.kind != RefreshUse::Kind::fresh && use.kind != RefreshUse::Kind::retried) return use;
  // Numbered before the used tokens go, so that the successor's number lies above theirs.
  auto highest = session.query(std::string(kHighestNumberSql), {use.session_id});
  if (!highest) return std::unexpected(highest.error());
  use.next_number = highest->front().integer(0) + 1;
  // Only marked tokens go: their mark still tells them apart once their rows are gone. Tokens
  // used in one second keep the order of their chain, in which each was made after the one
  // before it was used.
  auto pruned = session.query_waiting(
      "DELETE FROM refresh_tokens WHERE session_id = $1 AND used = 1 AND marked IS NOT NULL AND token_hash NOT IN "
      "(SELECT token_hash FROM refresh_tokens WHERE session_id = $1 AND used = 1 AND marked IS NOT NULL "
      "AND used_at > $2 ORDER BY used_at DESC, created_at DESC LIMIT $3)",
      {use.session_id, now_seconds - kRefreshRetrySeconds, kKeptUsedTokens});
  if (!pruned) return std::unexpected(pruned.error());
  return use;
}

Done revoke_auth_session(SqlSession& session, const std::string& session_id, const std::string& now) {
  return expect_done(session.query_waiting(
      "UPDATE auth_sessions SET revoked_at = $2 WHERE id = $1 AND revoked_at IS NULL", {session_id, now}));
}

Done revoke_account_sessions(SqlSession& session, const std::string& account_id, const std::string& now,
                             const std::optional<std::string>& except) {
  return expect_done(session.query_waiting(
      "UPDATE auth_sessions SET revoked_at = $2 WHERE account_id = $1 AND revoked_at IS NULL AND id <> $3",
      {account_id, now, except.value_or("")}));
}

}  // namespace snapveil::service
