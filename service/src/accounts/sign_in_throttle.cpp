#include "accounts/sign_in_throttle.h"

namespace snapveil::service {
namespace {

constexpr std::string_view kTooMany = "Too many sign-in attempts. Please wait a moment and try again.";

Done expect_done(const Result<SqlRows>& rows) {
  if (!rows) return std::unexpected(rows.error());
  return {};
}

}  // namespace

Done count_sign_in_attempt(SqlSession& session, const std::string& key, std::int64_t now_seconds,
                           const ThrottleLimits& limits) {
  // Keys whose window has passed are forgotten, so guessed names cannot grow the table.
  auto expired =
      session.query("DELETE FROM sign_in_throttle WHERE window_started <= $1", {now_seconds - limits.window_seconds});
  if (!expired) return std::unexpected(expired.error());
  // A new key, or one whose window has passed, starts a window with this failure. Otherwise
  // the attempt counts only below the refusal count and once the wait that the failures so
  // far call for has passed since the last one: 2^(failures - free) seconds, at most the
  // longest wait. The row is locked while it is decided, and a refused attempt returns no row.
  auto counted = session.query(
      "INSERT INTO sign_in_throttle AS t (throttle_key, window_started, failures, last_failure) "
      "VALUES ($1, $2, 1, $2) ON CONFLICT (throttle_key) DO UPDATE SET "
      "window_started = CASE WHEN t.window_started <= $2 - $3 THEN $2 ELSE t.window_started END, "
      "failures = CASE WHEN t.window_started <= $2 - $3 THEN 1 ELSE t.failures + 1 END, "
      "last_failure = $2 "
      "WHERE t.window_started <= $2 - $3 OR (t.failures < $5 AND (t.failures < $4 OR $2 - t.last_failure >= $6 OR "
      "$2 - t.last_failure >= CASE WHEN t.failures - $4 < 16 "
      "THEN CAST(1 AS BIGINT) << CAST(t.failures - $4 AS INTEGER) ELSE $6 END)) "
      "RETURNING failures",
      {key, now_seconds, limits.window_seconds, limits.free_failures, limits.max_failures, limits.max_wait_seconds});
  if (!counted) return std::unexpected(counted.error());
  if (counted->empty()) return std::unexpected(refusal(429, std::string(kTooMany)));
  return {};
}

Done clear_sign_in_failures(SqlSession& session, const std::string& key) {
  return expect_done(session.query("DELETE FROM sign_in_throttle WHERE throttle_key = $1", {key}));
}

Done take_back_sign_in_attempt(SqlSession& session, const std::string& key) {
  return expect_done(session.query(
      "UPDATE sign_in_throttle SET failures = failures - 1 WHERE throttle_key = $1 AND failures > 0", {key}));
}

}  // namespace snapveil::service
