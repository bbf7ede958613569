// A node frozen (SIGSTOP, as a paused machine or a long stall would do) in the middle of an
// administrator's write, its database session idle in a transaction that holds the lock of
// account changes. A password sign-in waits for no lock but that of its own account, and
// goes on while the frozen node holds that lock; the database ends the frozen transaction
// after half the wait limit, so another node's write gets the lock within its own.

#include <csignal>

#include "node_answers.h"
#include "outside_lock.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

/** The options of another node of the program's database, with its secret and the options given. */
std::vector<std::string> another_node(const ServedProgram& served, const std::vector<std::string>& options) {
  std::vector<std::string> all = {"--database", served.database_address(), "--signing-secret-file",
                                  (served.dir() / "signing-secret").string()};
  all.insert(all.end(), options.begin(), options.end());
  return all;
}

TEST(FrozenNodeOnPostgreSQL, AnotherNodeSignsInAndWritesWithinTheLimitWhileOneIsFrozenInAWrite) {
  // A limit long enough that a sign-in answers, on any machine, while the lock is still held.
  const std::vector<std::string> limit = {"--database-timeout-seconds", "20"};
  ServedProgram frozen(Backend::postgresql, limit);
  ASSERT_NE(frozen.port, 0);
  Node other(another_node(frozen, limit));
  ASSERT_NE(other.port, 0);
  Database& database = frozen.database();
  const std::string carol_password = frozen.add_account("carol");
  const auto admin = frozen.admin_session();
  const std::string token = admin.value("access_token", "");
  const auto admin_call = [&](const nlohmann::json& arguments) {
    return frozen.api_request("/functions/v1/admin-platform", arguments, token);
  };

  // The write is let into its transaction only once its node is frozen: it then holds the
  // lock of account changes, and its session waits, idle, for a node that never answers.
  std::future<Answer> stalled;
  {
    OutsideLock lock(Backend::postgresql, frozen.database_address());
    ASSERT_TRUE(eventually([&] { return lock_sessions(database, true) == 1; }));
    stalled = send_later(frozen.port, admin_call({{"operation", "users.set-note"},
                                                  {"userId", admin["user"]["id"]},
                                                  {"notes", "written by a frozen node"}}));
    ASSERT_TRUE(eventually([&] { return lock_sessions(database, false) == 1; }));
    frozen.freeze();
    lock.release();
  }
  ASSERT_TRUE(eventually([&] { return lock_sessions(database, true) == 1 && lock_sessions(database, false) == 0; }));

  const Answer signed_in = answer_of(
      other.port,
      frozen.api_request("/auth/v1/token?grant_type=password", {{"email", "carol"}, {"password", carol_password}}));
  EXPECT_EQ(signed_in.status, 200u) << signed_in.body.dump();
  EXPECT_EQ(lock_sessions(database, true), 1) << "the sign-in did not wait for the frozen node";
  const Answer created =
      answer_of(other.port, admin_call({{"operation", "users.create"}, {"username", "dave"}, {"role", "user"}}));
  EXPECT_EQ(created.status, 200u) << created.body.dump();
  EXPECT_EQ(lock_sessions(database, true), 0) << "the frozen node's transaction has ended";

  // Let go, the frozen node learns that its transaction ended, changed nothing, and serves again.
  frozen.signal(SIGCONT);
  EXPECT_EQ(when_ready(stalled).status, 503u);
  EXPECT_EQ(
      query_rows(database, "SELECT COUNT(*) FROM accounts WHERE admin_notes = 'written by a frozen node'")[0].integer(
          0),
      0);
  EXPECT_TRUE(eventually([&] {
    return answer_of(frozen.port, frozen.api_request("/functions/v1/client-config", nlohmann::json::object(), token))
               .status == 200;
  }));
}

// The frozen node had many writes to one account under way, waiting for the lock of account
// changes: the database ends the transaction that holds it after half the limit, and the lock
// must not pass to another of the frozen node's transactions, which would sit idle another
// half. Another node's write to that account goes on within its own limit.
TEST(FrozenNodeOnPostgreSQL, AnotherNodeWritesWithinItsLimitWhateverTheFrozenNodeHadQueued) {
  constexpr int kQueued = 16;
  const std::vector<std::string> limit = {"--database-timeout-seconds", "10"};
  std::vector<std::string> frozen_options = {"--database-connections", std::to_string(kQueued + 4)};
  frozen_options.insert(frozen_options.end(), limit.begin(), limit.end());
  ServedProgram frozen(Backend::postgresql, frozen_options);
  ASSERT_NE(frozen.port, 0);
  Node other(another_node(frozen, limit));
  ASSERT_NE(other.port, 0);
  Database& database = frozen.database();
  const auto admin = frozen.admin_session();
  const auto set_note = [&](const std::string& note) {
    return frozen.api_request("/functions/v1/admin-platform",
                              {{"operation", "users.set-note"}, {"userId", admin["user"]["id"]}, {"notes", note}},
                              admin.value("access_token", ""));
  };

  std::vector<std::future<Answer>> queued;
  {
    OutsideLock lock(Backend::postgresql, frozen.database_address());
    ASSERT_TRUE(eventually([&] { return lock_sessions(database, true) == 1; }));
    for (int i = 0; i < kQueued; ++i) {
      queued.push_back(
          send_later(frozen.port, set_note("queued " + std::to_string(i)), "127.0.50." + std::to_string(i + 1)));
    }
    ASSERT_TRUE(eventually([&] { return lock_sessions(database, false) == kQueued; }));
    frozen.freeze();
    lock.release();
  }
  ASSERT_TRUE(eventually([&] { return lock_sessions(database, true) == 1; })) << "a frozen write holds the lock";

  const Answer written = answer_of(other.port, set_note("written by another node"));
  EXPECT_EQ(written.status, 200u) << written.body.dump();

  frozen.signal(SIGCONT);
  for (auto& answer : queued) when_ready(answer);
}

}  // namespace
}  // namespace snapveil::service::testing
