#include "accounts/retention.h"

#include "common/clock.h"

namespace snapveil::service {
namespace {

constexpr std::int64_t kTokensPerBatch = 5000;
constexpr std::int64_t kSessionsPerBatch = 100;
constexpr std::int64_t kAddressesPerBatch = 1000;

}  // namespace

Result<std::int64_t> remove_expired_rows(SqlSession& session, std::int64_t now_micros,
                                         std::int64_t addresses_kept_seconds) {
  auto mine = session.try_hold(TransactionLock::retention);
  if (!mine) return std::unexpected(mine.error());
  if (!*mine) return 0;
  // Nodes of the release before delete the oldest ended sessions in each refresh themselves. Each
  // of their deletions that waited for a batch held the others up behind it, and those then met
  // in deadlocks among themselves (their 500s): while one of them has refreshed lately (it
  // issued a token without a mark), they are left to it. Times are ISO 8601 text of one width,
  // in order as text.
  auto newest_unmarked = session.query(std::string(kNewestUnmarkedTokenSql));
  if (!newest_unmarked) return std::unexpected(newest_unmarked.error());
  const auto newest = newest_unmarked->front().at(0);
  const bool previous_release_refreshes =
      newest && *newest > iso_time(now_micros - kPreviousReleaseQuietSeconds * 1'000'000);
  // The oldest ended sessions are taken first, then their tokens, as such a deletion takes them
  // (each session, then its tokens by the cascade): a session that another transaction holds is
  // passed over, never waited for, so that neither waits for the other in a circle.
  auto taken = !previous_release_refreshes
                   ? session.query_skipping_held(
                         "SELECT id FROM auth_sessions WHERE revoked_at < $1 ORDER BY revoked_at LIMIT $2",
                         {iso_time(now_micros - kEndedSessionsKeptSeconds * 1'000'000), kSessionsPerBatch})
                   : Result<SqlRows>{};
  if (!taken) return std::unexpected(taken.error());
  std::int64_t removed = 0;
  const auto remove = [&](const std::string& sql, const SqlParams& params) -> Done {
    auto rows = session.query(sql, params);
    if (!rows) return std::unexpected(rows.error());
    removed += static_cast<std::int64_t>(rows->size());
    return {};
  };
  if (!taken->empty()) {
    // The taken sessions fill the first parameters, NULL the rest (which IN never matches): one
    // statement text whatever their number.
    SqlParams sessions;
    for (const auto& row : *taken) sessions.emplace_back(row.text(0));
    sessions.resize(kSessionsPerBatch, nullptr);
    std::string listed;
    for (std::int64_t i = 1; i <= kSessionsPerBatch; ++i) listed += (i > 1 ? ", $" : "$") + std::to_string(i);
    SqlParams tokens = sessions;
    tokens.emplace_back(kTokensPerBatch);
    // A batch of tokens at a time however many a session had (the release before kept every
    // used one), and a session once it has none left.
    if (auto done = remove("DELETE FROM refresh_tokens WHERE token_hash IN (SELECT token_hash FROM refresh_tokens "
                           "WHERE session_id IN (" +
                               listed + ") LIMIT $" + std::to_string(kSessionsPerBatch + 1) + ") RETURNING 1",
                           tokens);
        !done) {
      return std::unexpected(done.error());
    }
    if (auto done = remove("DELETE FROM auth_sessions WHERE id IN (" + listed +
                               ") AND NOT EXISTS (SELECT 1 FROM refresh_tokens t WHERE t.session_id = "
                               "auth_sessions.id) RETURNING 1",
                           sessions);
        !done) {
      return std::unexpected(done.error());
    }
  }
  if (auto done = remove(
          "DELETE FROM sign_in_addresses WHERE (account_id, client_address) IN (SELECT account_id, client_address "
          "FROM sign_in_addresses WHERE signed_in_at <= $1 LIMIT $2) RETURNING 1",
          {seconds_of(now_micros) - addresses_kept_seconds, kAddressesPerBatch});
      !done) {
    return std::unexpected(done.error());
  }
  return removed;
}

}  // namespace snapveil::service
