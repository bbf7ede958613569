#pragma once
// Sign-in sessions and their refresh tokens. A refresh token is stored only as its hash,
// is good for one use, and hands over to the next one; presenting a used token again
// revokes the whole session, every token it ever had included. A token presented again within
// the retry interval after its use, while the successor it got has not been used, is taken as
// a retry of a request whose answer was lost: the successor is retired and another one issued.
//
// Every token this service issues names its session and its number in the session under the
// service's mark (auth/refresh_token_text.h), and is recorded when it is issued, numbered one
// above every token its session has on record. A token of a live session is removed only once
// used, after its successor was recorded, so the highest number on record never goes down: a
// marked token that is no longer on record of its live session, with a number up to that
// highest, was used (or retired) and is a reuse, however long ago and however many uses came
// after it. One with a higher number was never recorded by this database (a database restored
// from a backup made before it was issued): it is unknown and ends nothing. So a session keeps
// only what a retry needs: its fresh token and the tokens used within the retry interval (the
// newest few). Unmarked tokens, which nodes of the release before issue, are all kept, as that
// release kept them. An ended session is kept a while, so that its client hears that it ended;
// the node's retention job then removes it (accounts/retention.h).

#include <cstdint>
#include <optional>
#include <string>

#include "auth/refresh_token_text.h"
#include "store/database.h"

namespace snapveil::service {

/** How long after its use (the start of the refresh that used it) a token still gets a
 *  successor when it comes again: twice the page's longest re-send of a refresh whose answer
 *  was lost, cut or late. The client library tries a failed renewal again for up to 30 s, and
 *  the page gives each try 30 s for its answer (REQUEST_TIME_LIMIT_MS in
 *  ui/account/account_service_fetch.ts), so the last try fails within 60 s of the use; the
 *  library then answers the same token's renewal with that failure for 60 s and sends it again
 *  at its next 30 s tick, or at the page's gate's next try (at most 30 s apart,
 *  RETRY_LONGEST_MS in ui/account/account_state.ts): 150 s in all. Whoever raises one of those
 *  waits raises this too. A longer interval never lets a thief pass unseen: the owner's next
 *  use of the successor that a thief's retry retired is a reuse, and ends the session. */
inline constexpr std::int64_t kRefreshRetrySeconds = 300;

Result<std::string> create_auth_session(SqlSession& session, const std::string& account_id, const std::string& now);
/** Stores a fresh (marked) token of the session under its number; `parent_hash` is the token
 *  whose use issued it. */
Done store_refresh_token(SqlSession& session, const std::string& token_hash, const std::string& session_id,
                         const std::string& now, std::int64_t number,
                         const std::optional<std::string>& parent_hash = std::nullopt);

/** The number of a session's first token. */
inline constexpr std::int64_t kFirstTokenNumber = 1;

struct RefreshUse {
  /** fresh: claimed now; retried: claimed within the retry interval, its successor retired now; reused:
   *  claimed before; ended: never claimed, but its session has ended. */
  enum class Kind { fresh, retried, reused, ended, unknown } kind = Kind::unknown;
  std::string session_id;
  std::string account_id;
  /** The number of the successor to issue (fresh and retried): one above every number the
   *  session had on record, the removed tokens' included. */
  std::int64_t next_number = kFirstTokenNumber;
};

/** Marks a token used when it was fresh and its session live, or retires its successor on a
 *  retry; tells a reuse apart from the token of an ended session and from an unknown token.
 *  `mark` is what the token says under the service's mark, if it has one. */
Result<RefreshUse> use_refresh_token(SqlSession& session, const std::string& token_hash,
                                     const std::optional<TokenMark>& mark, std::int64_t now_seconds);

Done revoke_auth_session(SqlSession& session, const std::string& session_id, const std::string& now);
/** Revokes every live session of the account, except the one given. */
Done revoke_account_sessions(SqlSession& session, const std::string& account_id, const std::string& now,
                             const std::optional<std::string>& except = std::nullopt);

}  // namespace snapveil::service
