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
  const std::string ended_before = iso_time(now_micros - kEndedSessionsKeptSeconds * 1'000'000);
  // The tokens of the oldest ended sessions go first, a batch of rows at a time however many a
  // session had (the release before kept every used one), and a session once it has none left.
  const SqlQuery steps[] = {
      {"DELETE FROM refresh_tokens WHERE token_hash IN (SELECT token_hash FROM refresh_tokens WHERE session_id IN "
       "(SELECT id FROM auth_sessions WHERE revoked_at < $1 ORDER BY revoked_at LIMIT $2) LIMIT $3) RETURNING 1",
       {ended_before, kSessionsPerBatch, kTokensPerBatch}},
      {"DELETE FROM auth_sessions WHERE id IN (SELECT id FROM (SELECT id FROM auth_sessions WHERE revoked_at < $1 "
       "ORDER BY revoked_at LIMIT $2) AS oldest WHERE NOT EXISTS (SELECT 1 FROM refresh_tokens t WHERE t.session_id "
       "= oldest.id)) RETURNING 1",
       {ended_before, kSessionsPerBatch}},
      {"DELETE FROM sign_in_addresses WHERE (account_id, client_address) IN (SELECT account_id, client_address FROM "
       "sign_in_addresses WHERE signed_in_at <= $1 LIMIT $2) RETURNING 1",
       {seconds_of(now_micros) - addresses_kept_seconds, kAddressesPerBatch}},
  };
  std::int64_t removed = 0;
  for (const auto& step : steps) {
    auto rows = session.query(step.sql, step.params);
    if (!rows) return std::unexpected(rows.error());
    removed += static_cast<std::int64_t>(rows->size());
  }
  return removed;
}

}  // namespace snapveil::service
