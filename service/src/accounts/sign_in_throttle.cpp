#include "accounts/sign_in_throttle.h"

#include <algorithm>

namespace snapveil::service {
namespace {

constexpr std::string_view kTooMany = "Too many sign-in attempts. Please wait a moment and try again.";

}  // namespace

Done count_sign_in_attempt(SqlSession& session, const std::string& key, std::int64_t now_seconds,
                           const ThrottleLimits& limits) {
  // Keys whose window has passed are forgotten, so guessed names cannot grow the table.
  auto expired =
      session.query("DELETE FROM sign_in_throttle WHERE window_started <= $1", {now_seconds - limits.window_seconds});
  if (!expired) return std::unexpected(expired.error());
  auto rows = session.query(
      "SELECT window_started, failures, last_failure FROM sign_in_throttle WHERE throttle_key = $1", {key});
  if (!rows) return std::unexpected(rows.error());
  std::int64_t failures = 0;
  std::int64_t window_started = now_seconds;
  if (!rows->empty() && now_seconds - rows->front().integer(0) < limits.window_seconds) {
    window_started = rows->front().integer(0);
    failures = rows->front().integer(1);
    const std::int64_t last = rows->front().integer(2);
    if (failures >= limits.max_failures) return std::unexpected(refusal(429, std::string(kTooMany)));
    if (failures >= limits.free_failures) {
      const std::int64_t shift = std::min<std::int64_t>(failures - limits.free_failures, 16);
      const std::int64_t wait = std::min<std::int64_t>(std::int64_t{1} << shift, limits.max_wait_seconds);
      if (now_seconds - last < wait) return std::unexpected(refusal(429, std::string(kTooMany)));
    }
  }
  auto stored = session.query(
      "INSERT INTO sign_in_throttle (throttle_key, window_started, failures, last_failure) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (throttle_key) DO UPDATE SET window_started = $2, failures = $3, last_failure = $4",
      {key, window_started, failures + 1, now_seconds});
  if (!stored) return std::unexpected(stored.error());
  return {};
}

Done clear_sign_in_failures(SqlSession& session, const std::string& key) {
  auto removed = session.query("DELETE FROM sign_in_throttle WHERE throttle_key = $1", {key});
  if (!removed) return std::unexpected(removed.error());
  return {};
}

}  // namespace snapveil::service
