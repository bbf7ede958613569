#include "accounts/sign_in_throttle.h"

#include <algorithm>
#include <map>
#include <vector>

namespace snapveil::service {
namespace {

// Expired rows stay this long before they are removed, so that the removal never meets a
// row that a node whose clock runs a little behind still counts or changes.
constexpr std::int64_t kExpiredRowsKeptSeconds = 60;

// The brakes across addresses and across accounts, as multiples of one account's at one address.
constexpr std::int64_t kAccountFactor = 10;
constexpr std::int64_t kAddressFactor = 4;

struct Brake {
  std::string key;
  ThrottleLimits limits;
};

struct BrakeCount {
  std::int64_t failures = 0;
  std::int64_t in_flight = 0;
  std::int64_t last_failure = 0;

  bool clean() const { return failures == 0 && in_flight == 0; }
};

Done expect_done(const Result<SqlRows>& rows) {
  if (!rows) return std::unexpected(rows.error());
  return {};
}

/** The wait after the given failures: 2^(failures - free) seconds, at most the longest wait. */
std::int64_t wait_after(std::int64_t failures, const ThrottleLimits& limits) {
  const std::int64_t beyond = failures - limits.free_failures;
  return beyond < 16 ? std::min(std::int64_t{1} << beyond, limits.max_wait_seconds) : limits.max_wait_seconds;
}

/** One brake's decision. Checks in flight may each still become a failure: while the brake
 *  would stop the attempt if they did, the attempt waits for them. */
BrakeDecision decide(const BrakeCount& count, std::int64_t now, const ThrottleLimits& limits) {
  if (count.failures >= limits.max_failures) return BrakeDecision::refuse;
  if (count.failures >= limits.free_failures && now - count.last_failure < wait_after(count.failures, limits)) {
    return BrakeDecision::refuse;
  }
  if (count.in_flight == 0 || count.failures + count.in_flight < limits.free_failures) {
    return BrakeDecision::check;
  }
  return BrakeDecision::wait;
}

/** How long until a brake that refuses no longer does: until its last failure's wait has
 *  passed, or, past the refusal count, until enough failures have left the window. */
Result<std::int64_t> refusal_wait(SqlSession& session, const std::string& key, const BrakeCount& count,
                                  std::int64_t now, const ThrottleLimits& limits) {
  if (count.failures < limits.max_failures) return count.last_failure + wait_after(count.failures, limits) - now;
  auto rows = session.query(
      "SELECT expires_at FROM sign_in_checks WHERE throttle_key = $1 AND failed_at IS NOT NULL AND expires_at > $2 "
      "ORDER BY expires_at LIMIT 1 OFFSET $3",
      {key, now, count.failures - limits.max_failures});
  if (!rows) return std::unexpected(rows.error());
  return rows->empty() ? limits.window_seconds : rows->front().integer(0) - now;
}

/** The strictest of the decisions. */
BrakeDecision strictest(BrakeDecision a, BrakeDecision b) {
  if (a == BrakeDecision::refuse || b == BrakeDecision::refuse) return BrakeDecision::refuse;
  if (a == BrakeDecision::wait || b == BrakeDecision::wait) return BrakeDecision::wait;
  return BrakeDecision::check;
}

// An address never contains a blank, so the pair key is unambiguous.
std::string pair_key(const SignInAttempt& attempt) {
  return "account+address:" + attempt.client_address + " " + attempt.email;
}

Result<bool> known_address(SqlSession& session, const SignInAttempt& attempt, std::int64_t now,
                           const ThrottleLimits& limits) {
  if (!attempt.account_id) return false;
  auto rows = session.query(
      "SELECT 1 FROM sign_in_addresses WHERE account_id = $1 AND client_address = $2 AND signed_in_at > $3",
      {*attempt.account_id, attempt.client_address, now - limits.known_address_seconds});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

/** The live checks under each of the (at most three) keys, in one statement: a check that
 *  turns from in flight into a failure meanwhile is seen as one or the other, never both. A
 *  check in flight whose lease has ended still counts when it is one of this node's: its lease
 *  only stands for the checks of other nodes, which may have died. */
Result<std::map<std::string, BrakeCount>> count_checks(SqlSession& session, const std::vector<Brake>& brakes,
                                                       std::int64_t now, const InFlightHere& in_flight_here) {
  SqlParams params;
  for (std::size_t i = 0; i < 3; ++i) params.emplace_back(brakes[std::min(i, brakes.size() - 1)].key);
  params.emplace_back(now);
  auto rows = session.query(
      "SELECT throttle_key, COUNT(failed_at), COUNT(*) - COUNT(failed_at), COALESCE(MAX(failed_at), 0), '' "
      "FROM sign_in_checks WHERE throttle_key IN ($1, $2, $3) AND expires_at > $4 GROUP BY throttle_key "
      "UNION ALL SELECT throttle_key, 0, 0, 0, check_id FROM sign_in_checks "
      "WHERE throttle_key IN ($1, $2, $3) AND failed_at IS NULL AND expires_at <= $4",
      params);
  if (!rows) return std::unexpected(rows.error());
  std::map<std::string, BrakeCount> counts;
  for (const auto& row : *rows) {
    BrakeCount& count = counts[row.text(0)];
    if (row.text(4).empty()) {
      count.failures = row.integer(1);
      count.in_flight += row.integer(2);
      count.last_failure = row.integer(3);
    } else if (in_flight_here && in_flight_here(row.text(4))) {
      ++count.in_flight;
    }
  }
  return counts;
}

}  // namespace

Result<BrakeDecision> begin_password_check(SqlSession& session, const SignInAttempt& attempt, PasswordCheck& check,
                                           std::int64_t now, const ThrottleLimits& limits,
                                           const InFlightHere& in_flight_here) {
  // Expired rows go first, before any brake's lock is held, so guessed names cannot grow the table.
  // Every sign-in deletes them, so each may wait for another's deletion of the same rows.
  if (auto removed =
          session.query_waiting("DELETE FROM sign_in_checks WHERE expires_at <= $1", {now - kExpiredRowsKeptSeconds});
      !removed) {
    return std::unexpected(removed.error());
  }
  auto known = known_address(session, attempt, now, limits);
  if (!known) return std::unexpected(known.error());
  check.known_address = *known;
  std::vector<Brake> brakes = {{pair_key(attempt), limits}};
  if (!*known) {
    brakes.push_back({"account:" + attempt.email, limits.capped(kAccountFactor)});
    brakes.push_back({"address:" + attempt.client_address, limits.scaled(kAddressFactor)});
  }
  std::vector<std::string> keys;
  for (const auto& brake : brakes) keys.push_back(brake.key);
  if (auto held = session.hold(TransactionLock::sign_in_brakes, keys); !held) return std::unexpected(held.error());
  auto counts = count_checks(session, brakes, now, in_flight_here);
  if (!counts) return std::unexpected(counts.error());

  BrakeDecision decision = BrakeDecision::check;
  for (std::size_t i = 0; i < brakes.size(); ++i) {
    const auto& [key, brake_limits] = brakes[i];
    // The address's brake (the last) spares an account that no unknown address is guessing
    // its waits, never its refusal: one guess at each of many accounts stays capped.
    const bool spared = i == 2 && (*counts)[brakes[1].key].clean();
    // The account's brake counts the checks of a generated password but never stops one: its
    // right password gets in however many addresses guess, while each address keeps its own.
    if (i == 1 && attempt.generated_password) continue;
    const ThrottleLimits applied = spared ? limits.capped(kAddressFactor) : brake_limits;
    const BrakeDecision one = decide((*counts)[key], now, applied);
    if (one == BrakeDecision::refuse) {
      auto wait = refusal_wait(session, key, (*counts)[key], now, applied);
      if (!wait) return std::unexpected(wait.error());
      check.retry_after_seconds = std::max({check.retry_after_seconds, *wait, std::int64_t{1}});
      if (check.refused_by.empty()) {
        check.refused_by = key + " " + std::to_string(now / limits.window_seconds);
        check.refused_across_accounts = i == 2;
      }
    }
    decision = strictest(decision, one);
  }
  if (decision != BrakeDecision::check) return decision;
  for (const auto& key : keys) {
    if (auto counted = session.query(
            "INSERT INTO sign_in_checks (check_id, throttle_key, failed_at, expires_at) VALUES ($1, $2, NULL, $3)",
            {check.id, key, now + limits.check_lease_seconds});
        !counted) {
      return std::unexpected(counted.error());
    }
  }
  return decision;
}

Done renew_password_checks(SqlSession& session, const std::vector<std::string>& renewed,
                           const std::vector<std::string>& given_up, std::int64_t now, const ThrottleLimits& limits) {
  std::vector<SqlQuery> steps;
  for (const auto& id : renewed) {
    steps.push_back({"UPDATE sign_in_checks SET expires_at = $2 WHERE check_id = $1 AND failed_at IS NULL",
                     {id, now + limits.check_lease_seconds}});
  }
  for (const auto& id : given_up) {
    steps.push_back({"DELETE FROM sign_in_checks WHERE check_id = $1 AND failed_at IS NULL", {id}});
  }
  if (steps.empty()) return {};
  auto done = session.query_all(steps);
  if (!done) return std::unexpected(done.error());
  return {};
}

Done finish_password_check(SqlSession& session, const SignInAttempt& attempt, const PasswordCheck& check,
                           CheckAnswer answer, std::int64_t now, const ThrottleLimits& limits) {
  // Taking the check out of flight and counting its failure commit together: a decision sees
  // the one or the other.
  auto ended = session.query(
      "DELETE FROM sign_in_checks WHERE check_id = $1 AND failed_at IS NULL RETURNING throttle_key", {check.id});
  if (!ended) return std::unexpected(ended.error());
  if (answer == CheckAnswer::wrong_password) {
    for (const auto& row : *ended) {
      if (auto failed = session.query(
              "INSERT INTO sign_in_checks (check_id, throttle_key, failed_at, expires_at) VALUES ($1, $2, $3, $4)",
              {check.id, row.text(0), now, now + limits.window_seconds});
          !failed) {
        return std::unexpected(failed.error());
      }
    }
  }
  if (answer != CheckAnswer::signed_in || !attempt.account_id) return {};
  const std::int64_t kept_after = now - kExpiredRowsKeptSeconds;
  const std::pair<const char*, SqlParams> steps[] = {
      {"DELETE FROM sign_in_checks WHERE throttle_key = $1 AND failed_at IS NOT NULL AND expires_at > $2",
       {pair_key(attempt), kept_after}},
      {"INSERT INTO sign_in_addresses (account_id, client_address, signed_in_at) VALUES ($1, $2, $3) "
       "ON CONFLICT (account_id, client_address) DO UPDATE SET signed_in_at = excluded.signed_in_at",
       {*attempt.account_id, attempt.client_address, now}},
  };
  for (const auto& [sql, params] : steps) {
    if (auto done = expect_done(session.query(sql, params)); !done) return done;
  }
  return {};
}

Done end_password_brakes(SqlSession& session, const std::string& email) {
  // The brakes of the name from every address end with those of the name alone: each check
  // of the name is counted under the key of the name and its address, which ends in " " and
  // the name, and with it under the brake of that address.
  return expect_done(session.query(
      "DELETE FROM sign_in_checks WHERE check_id IN (SELECT check_id FROM sign_in_checks WHERE throttle_key LIKE "
      "'account+address:%' AND substr(throttle_key, length(throttle_key) - length(CAST($1 AS TEXT)) + 1) = $1)",
      {" " + email}));
}

}  // namespace snapveil::service
