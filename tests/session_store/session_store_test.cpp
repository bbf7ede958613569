/*
 * Checks how a sign-in text is saved, read and cleared through a credential store fake that holds
 * entries by name and can fail chosen reads, writes or removes. A save splits the text into pieces
 * named "central-auth-session-<n>" and writes their count as decimal text under
 * "central-auth-session-chunks". A read parses that count, joins the pieces and only then
 * validates the text. It falls back to the single "central-auth-session" entry when no count
 * exists.
 */
#include "session_store/session_store.h"

#include <gtest/gtest.h>

#include "fakes/fake_credential_store.h"

namespace snapveil::session_store {
namespace {

using testing::FakeCredentialStore;

// Expects success and returns the read's optional text, or nullopt after recording the error, so a
// caller can compare it in one line.
std::optional<std::string> read_ok(FakeCredentialStore& store) {
  auto read = central_session_read(store);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error());
  return read ? *read : std::nullopt;
}

// 1800 bytes fill one piece and 1801 need two. 57600 is the 32-piece maximum, and an empty text
// still stores one piece.
TEST(SessionStore, SplitsIntoPiecesOf1800BytesAndReadsThemBack) {
  for (auto [length, pieces] :
       std::vector<std::pair<size_t, std::string>>{{0, "1"}, {1800, "1"}, {1801, "2"}, {57600, "32"}}) {
    FakeCredentialStore store;
    std::string text(length, 'a');
    // A distinct last byte exposes a dropped or misplaced tail.
    if (length) text.back() = 'z';
    ASSERT_TRUE(central_session_save(store, text).has_value());
    EXPECT_EQ(store.text("central-auth-session-chunks"), pieces);
    EXPECT_EQ(read_ok(store), text) << length;
  }
}

// 57601 bytes would need a 33rd piece. The refusal comes before any write, so the old text
// survives.
TEST(SessionStore, RefusesATextOfMoreThan32PiecesAndKeepsTheStoredOne) {
  FakeCredentialStore store;
  ASSERT_TRUE(central_session_save(store, "old").has_value());
  EXPECT_EQ(central_session_save(store, std::string(57601, 'a')).error(),
            "Sign-in session exceeded desktop keyring limits.");
  EXPECT_EQ(read_ok(store), "old");
}

// Going from five pieces to two must delete pieces 2 to 4 and the legacy entry.
TEST(SessionStore, ASmallerSaveDeletesStalePiecesAndTheOlderSingleEntry) {
  FakeCredentialStore store;
  ASSERT_TRUE(central_session_save(store, std::string(5 * 1800, 'x')).has_value());
  store.put("central-auth-session", "legacy");
  ASSERT_TRUE(central_session_save(store, std::string(1801, 'y')).has_value());
  EXPECT_EQ(store.entries.size(), 3u);  // count, pieces 0 and 1
  EXPECT_EQ(store.text("central-auth-session-chunks"), "2");
}

// White space around the digits and a plus sign are accepted. A count outside 1 to 32 means no
// session, while any other malformed count is an error.
TEST(SessionStore, ReadsTheCountByTheCountRule) {
  struct Case {
    const char* count;
    std::optional<std::string> result;  // nullopt: replies null
    const char* error;
  };
  const Case cases[] = {
      {" 3\n", "abc", nullptr},
      {"+3", "abc", nullptr},
      {"\xC2\xA0"
       "3",
       "abc", nullptr},
      {"0", std::nullopt, nullptr},
      {"33", std::nullopt, nullptr},
      {"-3", {}, "The desktop keyring session metadata was invalid."},
      {"3a", {}, "The desktop keyring session metadata was invalid."},
      {"+", {}, "The desktop keyring session metadata was invalid."},
      {"", {}, "The desktop keyring session metadata was invalid."},
      {"99999999999999999999", {}, "The desktop keyring session metadata was invalid."},
      {"\xFF", {}, "The desktop keyring session metadata was invalid."},
  };
  for (const Case& c : cases) {
    FakeCredentialStore store;
    store.put("central-auth-session-chunks", c.count);
    store.put("central-auth-session-0", "a");
    store.put("central-auth-session-1", "b");
    store.put("central-auth-session-2", "c");
    auto read = central_session_read(store);
    if (c.error) {
      EXPECT_EQ(read.error(), c.error) << c.count;
    } else {
      ASSERT_TRUE(read.has_value()) << c.count;
      EXPECT_EQ(*read, c.result) << c.count;
    }
  }
}

// Once a count exists, its pieces override the legacy entry, and a missing piece means no session
// rather than an error.
TEST(SessionStore, ReadOutcomesOfMissingBrokenAndOlderEntries) {
  FakeCredentialStore store;
  EXPECT_EQ(read_ok(store), std::nullopt);

  store.put("central-auth-session", "legacy text");
  EXPECT_EQ(read_ok(store), "legacy text");

  store.put("central-auth-session-chunks", "3");
  store.put("central-auth-session-0", "a");
  store.put("central-auth-session-2", "c");
  EXPECT_EQ(read_ok(store), std::nullopt);  // piece 1 missing

  store.put("central-auth-session-1", "\xC3");
  store.put("central-auth-session-2", "\xA9");
  EXPECT_EQ(read_ok(store), "a\xC3\xA9");  // pieces join before the text is checked

  // Joined text that fails validation is a decode error, unlike a piece that cannot be read, which
  // is a restore error.
  store.put("central-auth-session-2", "\xFF");
  EXPECT_EQ(central_session_read(store).error(), "The desktop keyring could not decode the sign-in session.");

  store.failing_reads.insert("central-auth-session-1");
  EXPECT_EQ(central_session_read(store).error(), "The desktop keyring could not restore the sign-in session.");
}

// An unavailable store fails save and clear alike with its own message.
TEST(SessionStore, SaveAndClearFailures) {
  FakeCredentialStore store;
  store.failing_writes.insert("central-auth-session-chunks");
  EXPECT_EQ(central_session_save(store, "s").error(),
            "The desktop keyring could not save the sign-in session (disk full).");

  FakeCredentialStore gone;
  gone.unavailable = true;
  EXPECT_EQ(central_session_save(gone, "s").error(), "The desktop keyring is unavailable.");
  EXPECT_EQ(central_session_clear(gone).error(), "The desktop keyring is unavailable.");

  FakeCredentialStore stuck;
  ASSERT_TRUE(central_session_save(stuck, "s").has_value());
  stuck.failing_removes.insert("central-auth-session-0");
  EXPECT_EQ(central_session_clear(stuck).error(), "The desktop keyring could not clear the sign-in session.");
}

// Clear ignores the stored count: with 33 it still removes only pieces 0 to 31, plus the count and
// the legacy entry.
TEST(SessionStore, ClearRemovesEveryShapeAndSucceedsOnNothing) {
  FakeCredentialStore store;
  EXPECT_TRUE(central_session_clear(store).has_value());
  store.put("central-auth-session-chunks", "33");
  for (int i = 0; i < 33; ++i) store.put("central-auth-session-" + std::to_string(i), "p");
  store.put("central-auth-session", "legacy");
  EXPECT_TRUE(central_session_clear(store).has_value());
  EXPECT_EQ(store.entries.size(), 1u);  // the piece beyond the limit of 32 stays
  EXPECT_TRUE(store.entries.contains("central-auth-session-32"));
}

}  // namespace
}  // namespace snapveil::session_store
