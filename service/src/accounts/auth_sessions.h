#pragma once
// Sign-in sessions and their refresh tokens. A refresh token is stored only as its hash,
// is good for one use, and hands over to the next one; presenting a used token again
// revokes the whole session, every token it ever had included.

#include <optional>
#include <string>

#include "store/database.h"

namespace snapveil::service {

Result<std::string> create_auth_session(SqlSession& session, const std::string& account_id, const std::string& now);
Done store_refresh_token(SqlSession& session, const std::string& token_hash, const std::string& session_id,
                         const std::string& now);

struct RefreshUse {
  /** fresh: claimed now; reused: claimed before; ended: never claimed, but its session has ended. */
  enum class Kind { fresh, reused, ended, unknown } kind = Kind::unknown;
  std::string session_id;
  std::string account_id;
};

/** Marks a token used when it was fresh and its session live; tells a reuse apart from the
 *  token of an ended session and from an unknown token. */
Result<RefreshUse> use_refresh_token(SqlSession& session, const std::string& token_hash);

Done revoke_auth_session(SqlSession& session, const std::string& session_id, const std::string& now);
/** Revokes every live session of the account, except the one given. */
Done revoke_account_sessions(SqlSession& session, const std::string& account_id, const std::string& now,
                             const std::optional<std::string>& except = std::nullopt);

}  // namespace snapveil::service
