// A node frozen (SIGSTOP, as a paused machine or a long stall would do) in the middle of an
// administrator's write, its database session idle in a transaction that holds the lock of
// account changes. A password sign-in waits for no lock but that of its own account, and
// goes on while the frozen node holds that lock; the database ends the frozen transaction
// after half the wait limit, so another node's write gets the lock within its own.

#include <algorithm>
#include <csignal>
#include <iterator>
#include <set>
#include <thread>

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

/** How many transactions of the frozen node queue for one lock. */
constexpr int kQueued = 16;

/** A node with connections for the transactions that queue, and another node of its database;
 *  both with a limit of 10 s. */
struct NodesWithAQueue {
  static std::vector<std::string> limit() { return {"--database-timeout-seconds", "10"}; }
  static std::vector<std::string> frozen_options() {
    std::vector<std::string> options = {"--database-connections", std::to_string(kQueued + 4)};
    std::ranges::copy(limit(), std::back_inserter(options));
    return options;
  }

  bool started() const { return frozen.port != 0 && other.port != 0; }

  ServedProgram frozen{Backend::postgresql, frozen_options()};
  Node other{another_node(frozen, limit())};
};

// The frozen node had many writes to one account under way, waiting for the lock of account
// changes: the database ends the transaction that holds it after half the limit, and the lock
// must not pass to another of the frozen node's transactions, which would sit idle another
// half. Another node's write to that account goes on within its own limit.
TEST(FrozenNodeOnPostgreSQL, AnotherNodeWritesWithinItsLimitWhateverTheFrozenNodeHadQueued) {
  NodesWithAQueue nodes;
  ASSERT_TRUE(nodes.started());
  ServedProgram& frozen = nodes.frozen;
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

  const Answer written = answer_of(nodes.other.port, set_note("written by another node"));
  EXPECT_EQ(written.status, 200u) << written.body.dump();

  frozen.signal(SIGCONT);
  for (auto& answer : queued) when_ready(answer);
}

/** The server processes of the sessions that hold a row of accounts (as the statement with
 *  which a sign-in holds its account does), left idle in the transaction, or that wait for one. */
std::set<std::string> account_row_sessions(Database& database, bool waiting) {
  std::set<std::string> sessions;
  for (const auto& row :
       query_rows(database,
                  "SELECT pid FROM pg_stat_activity WHERE query LIKE 'UPDATE accounts SET %' AND CASE "
                  "WHEN $1 = 1 THEN wait_event_type = 'Lock' ELSE state = 'idle in transaction' END",
                  {std::int64_t{waiting}})) {
    sessions.insert(row.text(0));
  }
  return sessions;
}

// The same for a row lock: the frozen node had many sign-ins of one account waiting for its
// row, and another node's sign-in of that account waits behind them. The database ends the
// frozen transaction that takes the row after half the limit; the row must not pass to
// another of the frozen node's sign-ins, and the other node's sign-in answers within its limit.
TEST(FrozenNodeOnPostgreSQL, AnotherNodeSignsInWithinItsLimitWhateverTheFrozenNodeHadQueuedOnTheAccount) {
  NodesWithAQueue nodes;
  ASSERT_TRUE(nodes.started());
  ServedProgram& frozen = nodes.frozen;
  Database& database = frozen.database();
  // A temporary password: the account's brake never holds up its checks, so each address's
  // sign-in goes on to the account's row however many are in flight.
  const std::string password = frozen.add_account("carol");
  const auto sign_in = [&] {
    return frozen.api_request("/auth/v1/token?grant_type=password", {{"email", "carol"}, {"password", password}});
  };

  std::vector<std::future<Answer>> queued;
  std::future<Answer> signed_in;
  {
    OutsideLock row(Backend::postgresql, frozen.database_address(),
                    "UPDATE accounts SET updated_at = updated_at WHERE email LIKE 'carol@%'");
    ASSERT_TRUE(eventually([&] { return account_row_sessions(database, false).size() == 1; }));
    for (int i = 0; i < kQueued; ++i) {
      queued.push_back(send_later(frozen.port, sign_in(), "127.0.50." + std::to_string(i + 1)));
    }
    std::set<std::string> frozen_waiters;
    ASSERT_TRUE(eventually([&] {
      frozen_waiters = account_row_sessions(database, true);
      return frozen_waiters.size() == kQueued;
    }));
    frozen.freeze();
    signed_in = send_later(nodes.other.port, sign_in(), "127.0.51.1");
    ASSERT_TRUE(eventually([&] {
      return std::ranges::any_of(account_row_sessions(database, true),
                                 [&](const std::string& pid) { return !frozen_waiters.contains(pid); });
    })) << "the other node's sign-in waits for the row";
    row.release();
  }

  const Answer answer = when_ready(signed_in);
  EXPECT_EQ(answer.status, 200u) << answer.body.dump();

  frozen.signal(SIGCONT);
  for (auto& one : queued) when_ready(one);
}

// The frozen node's write of an account held the lock of account changes while it waited for
// the account's row, which a sign-in held. Had it stayed in the row's queue, it would take the
// row once the sign-in ended and sit idle another half of the limit, with the lock that every
// account change waits for: it leaves the queue within a slice instead, and another node's
// write of another account goes on within its limit.
TEST(FrozenNodeOnPostgreSQL, AnotherNodeWritesWithinItsLimitWhenTheFrozenNodesWriteWaitedForTheAccountsRow) {
  NodesWithAQueue nodes;
  ASSERT_TRUE(nodes.started());
  ServedProgram& frozen = nodes.frozen;
  Database& database = frozen.database();
  frozen.add_account("carol");
  const std::string carol = query_rows(database, "SELECT id FROM accounts WHERE email LIKE 'carol@%'")[0].text(0);
  const auto admin = frozen.admin_session();
  const auto set_note = [&](const std::string& id, const std::string& note) {
    return frozen.api_request("/functions/v1/admin-platform",
                              {{"operation", "users.set-note"}, {"userId", id}, {"notes", note}},
                              admin.value("access_token", ""));
  };

  std::future<Answer> stalled;
  std::future<Answer> written;
  {
    OutsideLock row(Backend::postgresql, frozen.database_address(),
                    "UPDATE accounts SET updated_at = updated_at WHERE email LIKE 'carol@%'");
    ASSERT_TRUE(eventually([&] { return account_row_sessions(database, false).size() == 1; }));
    stalled = send_later(frozen.port, set_note(carol, "written by a frozen node"));
    ASSERT_TRUE(eventually(
        [&] { return lock_sessions(database, true) == 1 && account_row_sessions(database, true).size() == 1; }));
    frozen.freeze();
    written = send_later(nodes.other.port, set_note(admin["user"]["id"], "written by another node"));
    ASSERT_TRUE(eventually([&] { return lock_sessions(database, false) == 1; }));
    // The row stays held past half the limit, as a sign-in's would on a frozen node: a wait
    // for it that had not left the queue would take it only now.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    row.release();
  }

  const Answer answer = when_ready(written);
  EXPECT_EQ(answer.status, 200u) << answer.body.dump();

  frozen.signal(SIGCONT);
  when_ready(stalled);
}

}  // namespace
}  // namespace snapveil::service::testing
