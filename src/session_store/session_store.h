#pragma once
// The page's sign-in session kept in the user's credential store, split into pieces
// of 1800 bytes: a count entry "<base>-chunks" and pieces "<base>-<i>". The text is
// never looked into.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credential_store.h"

namespace snapveil::session_store {

inline constexpr std::string_view kSessionEntry = "central-auth-session";
inline constexpr size_t kPieceSize = 1800;
inline constexpr size_t kMaxPieces = 32;

/** The stored text, none when nothing usable is stored, or the failure message. */
std::expected<std::optional<std::string>, std::string> central_session_read(platform::CredentialStore& store);

/** Replaces the stored session; the text is wiped before its memory is released. */
std::expected<void, std::string> central_session_save(platform::CredentialStore& store, std::string session);

/** Removes every entry of the stored session; missing entries count as removed. */
std::expected<void, std::string> central_session_clear(platform::CredentialStore& store);

/** Removes one entry; a missing one counts as removed. */
std::expected<void, std::string> delete_credential_entry(platform::CredentialStore& store, std::string_view user);

}  // namespace snapveil::session_store
