#pragma once
// The text of a refresh token: a random part, the id of its session, and a mark that only the
// service can make (HMAC-SHA256 under the signing secret over both). The database keeps only
// the hash of the whole text, as every release did, so that nodes of the release before find it
// by its hash; the mark lets a node know a token of the session whose row is gone, and nobody
// can name another's session in a token of their own making.

#include <optional>
#include <string>
#include <string_view>

namespace snapveil::service {

/** A new token of the session. */
std::string make_refresh_token(std::string_view secret, std::string_view session_id);

/** The session that the token names, when its mark is the service's under this secret; nothing
 *  for any other text (a token that the release before issued has no mark). */
std::optional<std::string> marked_session(std::string_view secret, std::string_view token);

}  // namespace snapveil::service
