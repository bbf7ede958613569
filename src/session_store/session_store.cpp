/*
 * Stores an opaque session text in a credential store as numbered pieces plus a count entry, and
 * also reads an older single entry. A read tries the count entry first and falls back to the
 * single entry only when the count entry is missing. A save writes every piece, then the count,
 * and then removes stale pieces and the single entry. A clear removes pieces, then the count, then
 * the single entry. Buffers that held session bytes are overwritten with `explicit_bzero` before
 * they are released.
 */
#include "session_store/session_store.h"

#include <string.h>

#include <algorithm>
#include <charconv>
#include <vector>
#include "common/fill_message.h"

#include "common/utf8.h"

namespace snapveil::session_store {
namespace {

using platform::CredentialError;

constexpr const char* kUnavailable = "The desktop keyring is unavailable.";
constexpr const char* kInvalidMetadata = "The desktop keyring session metadata was invalid.";
constexpr const char* kCannotRestore = "The desktop keyring could not restore the sign-in session.";
constexpr const char* kCannotDecode = "The desktop keyring could not decode the sign-in session.";
constexpr const char* kTooLarge = "Sign-in session exceeded desktop keyring limits.";
constexpr const char* kCannotClear = "The desktop keyring could not clear the sign-in session.";

std::string count_entry() { return fill_message("{}-chunks", kSessionEntry); }
std::string piece_entry(size_t index) { return fill_message("{}-{}", kSessionEntry, index); }

template <typename Buffer>
void wipe(Buffer& buffer) {
  // Zeroes the whole capacity, not just the size, so bytes left beyond the current length are
  // cleared too.
  if (buffer.capacity() > 0) explicit_bzero(buffer.data(), buffer.capacity());
  buffer.clear();
}

/** Trimmed, optional single "+", decimal digits, at most 64 bits. */
std::optional<uint64_t> parse_count(const std::vector<uint8_t>& bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!is_valid_utf8(text)) return std::nullopt;
  text = trim_unicode_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/** The count a save or a clear works with: unreadable gives 0, above the limit the limit. */
size_t lenient_count(const std::vector<uint8_t>& bytes) {
  auto count = parse_count(bytes);
  return count ? static_cast<size_t>(std::min<uint64_t>(*count, kMaxPieces)) : 0;
}

// Reads the older single-entry form; a missing entry means nothing is stored rather than a
// failure.
std::expected<std::optional<std::string>, std::string> read_single_entry(platform::CredentialStore& store) {
  auto bytes = store.read(kSessionEntry);
  if (!bytes) {
    if (bytes.error().kind == CredentialError::Kind::not_found) return std::optional<std::string>{};
    if (bytes.error().kind == CredentialError::Kind::unavailable) return std::unexpected(std::string(kUnavailable));
    return std::unexpected(std::string(kCannotRestore));
  }
  std::string text(bytes->begin(), bytes->end());
  wipe(*bytes);
  if (!is_valid_utf8(text)) {
    wipe(text);
    return std::unexpected(std::string(kCannotRestore));
  }
  return std::optional<std::string>(std::move(text));
}

}  // namespace

std::expected<std::optional<std::string>, std::string> central_session_read(platform::CredentialStore& store) {
  auto count_bytes = store.read(count_entry());
  if (!count_bytes) {
    switch (count_bytes.error().kind) {
      case CredentialError::Kind::not_found:
        return read_single_entry(store);
      case CredentialError::Kind::unavailable:
        return std::unexpected(std::string(kUnavailable));
      case CredentialError::Kind::other:
        return std::unexpected(std::string(kCannotRestore));
    }
  }
  auto count = parse_count(*count_bytes);
  if (!count) return std::unexpected(std::string(kInvalidMetadata));
  // A count of 0 or one above 32 is treated as nothing stored, not as an error.
  if (*count == 0 || *count > kMaxPieces) return std::optional<std::string>{};

  std::string joined;
  joined.reserve(*count * kPieceSize);
  // A missing piece also means nothing is stored. The UTF-8 check runs only on the joined text,
  // because the fixed 1800-byte cuts can split a multi-byte character.
  for (size_t i = 0; i < *count; ++i) {
    auto piece = store.read(piece_entry(i));
    if (!piece) {
      wipe(joined);
      switch (piece.error().kind) {
        case CredentialError::Kind::not_found:
          return std::optional<std::string>{};
        case CredentialError::Kind::unavailable:
          return std::unexpected(std::string(kUnavailable));
        case CredentialError::Kind::other:
          return std::unexpected(std::string(kCannotRestore));
      }
    }
    joined.append(piece->begin(), piece->end());
    wipe(*piece);
  }
  if (!is_valid_utf8(joined)) {
    wipe(joined);
    return std::unexpected(std::string(kCannotDecode));
  }
  return std::optional<std::string>(std::move(joined));
}

std::expected<void, std::string> central_session_save(platform::CredentialStore& store, std::string session) {
  auto fail = [&session](std::string message) {
    wipe(session);
    return std::unexpected(std::move(message));
  };
  // Rounds up and never goes below one piece: 4000 bytes give 3 pieces (1800, 1800, 400), an empty
  // text gives one empty piece, and anything over 57600 bytes gives 33 pieces and fails.
  size_t pieces = std::max<size_t>(1, (session.size() + kPieceSize - 1) / kPieceSize);
  if (pieces > kMaxPieces) return fail(kTooLarge);

  auto previous_bytes = store.read(count_entry());
  // Only an unavailable store stops the save; a missing or unreadable count gives 0, and then no
  // stale pieces are removed.
  if (!previous_bytes && previous_bytes.error().kind == CredentialError::Kind::unavailable) return fail(kUnavailable);
  size_t previous = previous_bytes ? lenient_count(*previous_bytes) : 0;

  auto write_failure = [&](const CredentialError& error) {
    if (error.kind == CredentialError::Kind::unavailable) return fail(kUnavailable);
    return fail(fill_message("The desktop keyring could not save the sign-in session ({}).", error.description));
  };
  for (size_t i = 0; i < pieces; ++i) {
    size_t begin = i * kPieceSize;
    size_t length = std::min(kPieceSize, session.size() - begin);
    auto piece = std::span(reinterpret_cast<const uint8_t*>(session.data()) + begin, length);
    if (auto written = store.write(piece_entry(i), piece); !written) return write_failure(written.error());
  }
  std::string count_text = std::to_string(pieces);
  auto count_span = std::span(reinterpret_cast<const uint8_t*>(count_text.data()), count_text.size());
  // The count is written only after every piece succeeds, so a failed save leaves the previous
  // count in place.
  if (auto written = store.write(count_entry(), count_span); !written) return write_failure(written.error());

  // Removes the pieces above the new count that the previous save left, then the single entry;
  // failures here do not fail the save.
  for (size_t i = pieces; i < previous; ++i) (void)delete_credential_entry(store, piece_entry(i));
  (void)delete_credential_entry(store, kSessionEntry);
  wipe(session);
  return {};
}

std::expected<void, std::string> central_session_clear(platform::CredentialStore& store) {
  size_t count = 0;
  auto count_bytes = store.read(count_entry());
  if (count_bytes) {
    count = lenient_count(*count_bytes);
  } else if (count_bytes.error().kind == CredentialError::Kind::unavailable) {
    return std::unexpected(std::string(kUnavailable));
  } else if (count_bytes.error().kind != CredentialError::Kind::not_found) {
    return std::unexpected(std::string(kCannotClear));
  }
  for (size_t i = 0; i < count; ++i) {
    // Pieces go before the count entry, so if a piece removal fails, the count still names the
    // pieces for a later clear.
    if (auto removed = delete_credential_entry(store, piece_entry(i)); !removed) return removed;
  }
  if (auto removed = delete_credential_entry(store, count_entry()); !removed) return removed;
  return delete_credential_entry(store, kSessionEntry);
}

std::expected<void, std::string> delete_credential_entry(platform::CredentialStore& store, std::string_view user) {
  auto removed = store.remove(user);
  // Treating not_found as success makes a repeated clear, or one over a partial store, succeed.
  if (removed || removed.error().kind == CredentialError::Kind::not_found) return {};
  if (removed.error().kind == CredentialError::Kind::unavailable) return std::unexpected(std::string(kUnavailable));
  return std::unexpected(std::string(kCannotClear));
}

}  // namespace snapveil::session_store
