#pragma once
// Brute-force brake on password sign-in, kept in the database so every node sees it.
// Each attempt counts as a failure until it succeeds. After a few failures within the
// window the next attempt must wait, longer each time; after many it is refused until
// the window ends.

#include <cstdint>
#include <optional>
#include <string>

#include "store/database.h"

namespace snapveil::service {

struct ThrottleLimits {
  std::int64_t window_seconds = 900;
  std::int64_t free_failures = 3;  // failures before any wait
  std::int64_t max_failures = 10;  // failures before refusal for the rest of the window
  std::int64_t max_wait_seconds = 60;

  ThrottleLimits scaled(std::int64_t factor) const {
    return {window_seconds, free_failures * factor, max_failures * factor, max_wait_seconds};
  }
  /** No wait at all, only the refusal, at `factor` times the refusal count. */
  ThrottleLimits capped(std::int64_t factor) const {
    return {window_seconds, max_failures * factor, max_failures * factor, max_wait_seconds};
  }
};

/**
 * Counts one attempt under the key. Gives the 429 refusal when the key must wait or is
 * locked out; the attempt is then not counted. Decides and counts in one statement, so
 * simultaneous attempts on a shared database never read the same count.
 */
Done count_sign_in_attempt(SqlSession& session, const std::string& key, std::int64_t now_seconds,
                           const ThrottleLimits& limits);

/** Forgets the key's failures after a successful sign-in. */
Done clear_sign_in_failures(SqlSession& session, const std::string& key);

/** Takes the key's latest attempt back after a successful sign-in; its other failures stay. */
Done take_back_sign_in_attempt(SqlSession& session, const std::string& key);

}  // namespace snapveil::service
