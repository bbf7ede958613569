#pragma once
// Sign-in sessions and their refresh tokens. A refresh token is stored only as its hash,
// is good for one use, and hands over to the next one; presenting a used token again
// revokes the whole session, every token it ever had included. A token presented again
// moments after its use, while the successor it got has not been used, is taken as a retry of
// a request whose answer was lost: the successor is retired and another one issued.
//
// A session keeps its fresh token and its most recent used ones, which are what reuse
// detection meets: a copied token comes back soon after the owner or the intruder used it. An
// ended session is kept a while, so that its client hears that it ended, and then removed.

#include <cstdint>
#include <optional>
#include <string>

#include "store/database.h"

namespace snapveil::service {

Result<std::string> create_auth_session(SqlSession& session, const std::string& account_id, const std::string& now);
/** Stores a fresh token of the session; `parent_hash` is the token whose use issued it. */
Done store_refresh_token(SqlSession& session, const std::string& token_hash, const std::string& session_id,
                         const std::string& now, const std::optional<std::string>& parent_hash = std::nullopt);

struct RefreshUse {
  /** fresh: claimed now; retried: claimed moments ago, its successor retired now; reused:
   *  claimed before; ended: never claimed, but its session has ended. */
  enum class Kind { fresh, retried, reused, ended, unknown } kind = Kind::unknown;
  std::string session_id;
  std::string account_id;
};

/** Marks a token used when it was fresh and its session live, or retires its successor on a
 *  retry; tells a reuse apart from the token of an ended session and from an unknown token. */
Result<RefreshUse> use_refresh_token(SqlSession& session, const std::string& token_hash, std::int64_t now_seconds);

Done revoke_auth_session(SqlSession& session, const std::string& session_id, const std::string& now);
/** Revokes every live session of the account, except the one given. */
Done revoke_account_sessions(SqlSession& session, const std::string& account_id, const std::string& now,
                             const std::optional<std::string>& except = std::nullopt);

/** Removes sessions that ended longer ago than they are kept, with their tokens, a bounded
 *  batch at a time. */
Done forget_ended_sessions(SqlSession& session, std::int64_t now_micros);

}  // namespace snapveil::service
