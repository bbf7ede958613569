#pragma once
// The text of a refresh token: its own part (random bytes and the token's number in its
// session), the id of its session, and a mark that only the service can make (HMAC-SHA256 under
// the signing secret over both). The database keeps only the hash of the whole text, as every
// release did, so that nodes of the release before find it by its hash; the mark lets a node
// know a token of the session whose row is gone, and nobody can name another's session, or
// another number, in a token of their own making. Nodes that read the mark but no number read
// the own part as a whole, and know the token by its mark as before.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace snapveil::service {

/** A new token of the session, with its number in the session. */
std::string make_refresh_token(std::string_view secret, std::string_view session_id, std::int64_t number);

/** What a token says under the service's mark: its session, and its number in the session
 *  (none for a token made before tokens were numbered). */
struct TokenMark {
  std::string session_id;
  std::optional<std::int64_t> number;
};

/** What the token says, when its mark is the service's under this secret; nothing for any
 *  other text (a token that the release before issued has no mark). */
std::optional<TokenMark> read_token_mark(std::string_view secret, std::string_view token);

}  // namespace snapveil::service
