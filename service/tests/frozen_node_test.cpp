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

TEST(FrozenNodeOnPostgreSQL, AnotherNodeSignsInAndWritesWithinTheLimitWhileOneIsFrozenInAWrite) {
  // A limit long enough that a sign-in answers, on any machine, while the lock is still held.
  const std::vector<std::string> limit = {"--database-timeout-seconds", "20"};
  ServedProgram frozen(Backend::postgresql, limit);
  ASSERT_NE(frozen.port, 0);
  std::vector<std::string> other_options = {"--database", frozen.database_address(), "--signing-secret-file",
                                            (frozen.dir() / "signing-secret").string()};
  other_options.insert(other_options.end(), limit.begin(), limit.end());
  Node other(other_options);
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

}  // namespace
}  // namespace snapveil::service::testing
