#pragma once
// Random material from libsodium: identifiers, refresh tokens, temporary passwords, and
// the one-way hash under which refresh tokens are stored.

#include <string>
#include <string_view>

namespace snapveil::service {

/** A random version 4 UUID in its text form. */
std::string new_uuid();

/** An opaque random token of the given number of bytes, base64url encoded. */
std::string random_token(std::size_t bytes);

/** Random bytes as lower-case hex (the signing secret). */
std::string random_hex(std::size_t bytes);

/** At least 16 characters from an alphabet without look-alike characters. */
std::string temporary_password();

/** SHA-256 of the text as lower-case hex. */
std::string sha256_hex(std::string_view text);

/** A keyed hash of a fixed text under the secret, as lower-case hex: tells two secrets apart
 *  and reveals no more of them than any token signed with them. */
std::string secret_fingerprint(std::string_view secret);

}  // namespace snapveil::service
