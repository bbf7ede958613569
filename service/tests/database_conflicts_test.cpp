// Work that the database ends for a conflict with another transaction (a deadlock) runs again
// within the request's limit instead of failing, also when the transactions of a circle all wait
// the way this release waits; a request whose limit ends after a deadlock says when to come back;
// and the retention job takes ended sessions in the order the clean-up of the release before
// takes them, passing over those it holds.

#include <latch>

#include "accounts/retention.h"
#include "accounts/sign_in_throttle.h"
#include "node_answers.h"
#include "outside_lock.h"
#include "served_program.h"
#include "store/migrations.h"

namespace snapveil::service::testing {
namespace {

using namespace std::chrono_literals;

/** The deadlocks the server found in the database so far (its statistics lag a moment). */
std::int64_t deadlocks_found(Database& database) {
  return query_rows(database, "SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()")[0].integer(
      0);
}

/** Whether the operator's session (psql) is idle in its transaction with the statement done. */
bool outside_done(Database& database, const std::string& statement_part) {
  return query_rows(database,
                    "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'psql' AND state = 'idle in "
                    "transaction' AND strpos(query, $1) > 0",
                    {statement_part})[0]
             .integer(0) == 1;
}

/** A refresh in a circle of waits: it claims its token and then removes the session's old used
 *  tokens; an operator's session holds one of those (and never looks for a circle itself), and
 *  then asks for the claimed token. */
class RefreshInACircleOnPostgreSQL : public ::testing::Test {
 protected:
  /** Starts a node with the options, sends the refresh and closes the circle. */
  void close_the_circle(const std::vector<std::string>& options) {
    served.emplace(Backend::postgresql, options);
    ASSERT_NE(served->port, 0);
    Database& store = served->database();
    const std::string token = served->admin_session().value("refresh_token", "");
    const std::string session = query_rows(store, "SELECT id FROM auth_sessions WHERE revoked_at IS NULL")[0].text(0);
    query_rows(store,
               "INSERT INTO refresh_tokens (token_hash, session_id, used, used_at, created_at, marked) VALUES "
               "('old-used', $1, 1, 1000, '2020-01-01T00:00:00Z', 1)",
               {session});
    outside.emplace(
        Backend::postgresql, served->database_address(),
        "SET deadlock_timeout = '60s'; UPDATE refresh_tokens SET used = used WHERE token_hash = 'old-used'");
    ASSERT_TRUE(eventually([&] { return outside_done(store, "'old-used'"); }));
    refreshed = send_later(served->port,
                           served->api_request("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}}));
    ASSERT_TRUE(eventually([&] { return sessions_waiting_for_locks(store) == 1; })) << "the refresh waits for old-used";
    closing = "UPDATE refresh_tokens SET used = used WHERE session_id = '" + session + "'";
    outside->run(closing);
  }

  std::optional<ServedProgram> served;
  std::future<Answer> refreshed;
  // Let go before the refresh's answer is waited for.
  std::optional<OutsideLock> outside;
  std::string closing;
};

// The server ends the refresh's transaction (its wait began first, so it finds the circle), and
// the refresh runs again once the other lets go.
TEST_F(RefreshInACircleOnPostgreSQL, RunsAgainAndSucceeds) {
  close_the_circle({});
  ASSERT_FALSE(HasFatalFailure());
  Database& store = served->database();
  ASSERT_TRUE(eventually([&] { return outside_done(store, closing); }))
      << "the refresh's transaction was ended, and with it its hold on the token";
  EXPECT_TRUE(pending(refreshed)) << "the refresh runs again, and waits for the token";
  outside->release();

  const Answer answer = when_ready(refreshed);
  ASSERT_EQ(answer.status, 200u) << answer.body.dump();
  EXPECT_TRUE(eventually([&] { return deadlocks_found(store) == 1; }));
  const Answer next = answer_of(served->port, served->api_request("/auth/v1/token?grant_type=refresh_token",
                                                                  {{"refresh_token", answer.body["refresh_token"]}}));
  EXPECT_EQ(next.status, 200u) << next.body.dump();
  EXPECT_EQ(query_rows(store, "SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = 'old-used'")[0].integer(0), 0);
}

// With the default limit of a request (5 s), the circle is found all the same; the operator's
// session keeps the token it took from the refresh, which, run again, waits for it until the
// limit: its 503 says when to come back.
TEST_F(RefreshInACircleOnPostgreSQL, WhoseLimitEndsAfterTheDeadlockSaysWhenToComeBack) {
  close_the_circle({"--database-timeout-seconds", "5"});
  ASSERT_FALSE(HasFatalFailure());
  const Answer answer = when_ready(refreshed);
  outside->release();

  EXPECT_EQ(answer.status, 503u) << answer.body.dump();
  EXPECT_EQ(answer.retry_after, "1");
  EXPECT_TRUE(eventually([&] { return deadlocks_found(served->database()) == 1; }))
      << "the refresh's wait found the circle";
}

/** The server's deadlock_timeout for the sessions of the database at the address, set as an
 *  operator sets it for a database; nothing when empty (the server's own, 1 s). */
void set_deadlock_timeout(const std::string& address, const std::string& timeout) {
  if (timeout.empty()) return;
  const std::string name = address.substr(std::string_view("postgresql:///").size(),
                                          address.find('?') - std::string_view("postgresql:///").size());
  const std::string statement = "ALTER DATABASE " + name + " SET deadlock_timeout = '" + timeout + "'";
  ASSERT_EQ(std::system(("psql -qX -v ON_ERROR_STOP=1 '" + address + "' -c \"" + statement + "\"").c_str()), 0);
}

/** Two nodes of one database, as the service's own store opens it with the default limit of a
 *  request (5 s), and the server's deadlock_timeout (empty: its default). */
class CircleOfWaitsOnPostgreSQL : public ::testing::TestWithParam<std::string> {};

// Each node's transaction changes one row and then asks for the row the other changed, both in
// the slices in which this release waits for a row. The server finds the circle and ends one of
// them, which runs again: both are done within the limit. On a busy machine the one run again
// may take its first row back while the other's wait is between two slices, and the two meet
// in a circle once more, which the server finds too.
TEST_P(CircleOfWaitsOnPostgreSQL, IsFoundAndTheEndedTransactionRunsAgainWithinTheLimit) {
  constexpr auto kLimit = 5s;
  const std::string address = fresh_postgres_database();
  set_deadlock_timeout(address, GetParam());
  auto setup = open_postgres_database(address, DatabaseLimits{60s});
  ASSERT_TRUE(setup.has_value());
  query_rows(**setup, "CREATE TABLE circle (id TEXT PRIMARY KEY, changes BIGINT NOT NULL)");
  query_rows(**setup, "INSERT INTO circle VALUES ('a', 0), ('b', 0)");

  std::latch both_hold_one(2);
  const auto node = [&](const std::string& first, const std::string& second) {
    auto database = open_postgres_database(address, DatabaseLimits{kLimit});
    if (!database) return std::pair{Done(std::unexpected(database.error())), std::chrono::steady_clock::duration{}};
    const auto change = [](SqlSession& s, const std::string& id) -> Done {
      auto changed = s.query_waiting("UPDATE circle SET changes = changes + 1 WHERE id = $1", {id});
      if (!changed) return std::unexpected(changed.error());
      return {};
    };
    bool first_try = true;
    const auto began = std::chrono::steady_clock::now();
    Done done = (*database)->transact([&](SqlSession& s) -> Done {
      if (auto changed = change(s, first); !changed) return changed;
      if (std::exchange(first_try, false)) both_hold_one.arrive_and_wait();
      return change(s, second);
    });
    return std::pair{done, std::chrono::steady_clock::now() - began};
  };
  auto one = std::async(std::launch::async, node, "a", "b");
  auto other = std::async(std::launch::async, node, "b", "a");

  for (auto* outcome : {&one, &other}) {
    const auto [done, took] = outcome->get();
    EXPECT_TRUE(done.has_value()) << done.error().log_text();
    EXPECT_LT(took, kLimit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
  EXPECT_EQ(query_rows(**setup, "SELECT SUM(changes) FROM circle")[0].integer(0), 4) << "each node's two changes, once";
  EXPECT_TRUE(eventually([&] { return deadlocks_found(**setup) >= 1; })) << "the server found the circle";
}

INSTANTIATE_TEST_SUITE_P(DeadlockTimeouts, CircleOfWaitsOnPostgreSQL, ::testing::Values("", "1500ms"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.empty() ? std::string("ServerDefault") : "Set" + info.param;
                         });

// The release before deletes the oldest ended sessions in each refresh, each session and then
// its tokens (by the cascade). A batch of the retention job that waited for the tokens of a
// session such a refresh holds, while the refresh waited for a session of the batch, was a
// deadlock: the batch now takes sessions first and never waits for one that another holds.
TEST(ConflictsOnPostgreSQL, RetentionPassesOverAnEndedSessionThatACleanUpHolds) {
  const std::string address = fresh_postgres_database();
  auto opened = open_postgres_database(address, DatabaseLimits{std::chrono::seconds(2)});
  ASSERT_TRUE(opened.has_value());
  Database& database = **opened;
  ASSERT_TRUE(migrate(database, system_clock()).has_value());
  auto created = database.transact_value<CreatedAccount>([&](SqlSession& s) {
    return create_account(s, "dormant", "user", *new_temporary_password(PasswordCost::minimum()), system_clock()());
  });
  ASSERT_TRUE(created.has_value());
  const std::int64_t long_ago = system_clock()() - 90LL * 86400 * 1'000'000;
  for (int i = 1; i <= 3; ++i) {
    const std::string id = "ended-" + std::to_string(i);
    const std::string ended = iso_time(long_ago + i * 1'000'000LL);
    query_rows(database, "INSERT INTO auth_sessions (id, account_id, created_at, revoked_at) VALUES ($1, $2, $3, $3)",
               {id, created->account.id, ended});
    query_rows(database,
               "INSERT INTO refresh_tokens (token_hash, session_id, used, created_at) VALUES ($2, $1, 1, $4), "
               "($3, $1, 1, $4)",
               {id, id + "-a", id + "-b", ended});
  }

  OutsideLock clean_up(Backend::postgresql, address, "DELETE FROM auth_sessions WHERE id = 'ended-1'");
  ASSERT_TRUE(eventually([&] { return outside_done(database, "'ended-1'"); }));
  auto removed = database.transact_value<std::int64_t>(
      [&](SqlSession& s) { return remove_expired_rows(s, system_clock()(), ThrottleLimits{}.known_address_seconds); });
  ASSERT_TRUE(removed.has_value()) << removed.error().log_text();
  EXPECT_EQ(*removed, 6) << "the tokens and sessions of ended-2 and ended-3";
  clean_up.release();
  EXPECT_EQ(query_rows(database, "SELECT id FROM auth_sessions WHERE id LIKE 'ended-%'")[0].text(0), "ended-1")
      << "the session the clean-up held, and let go";
  EXPECT_EQ(query_rows(database, "SELECT COUNT(*) FROM refresh_tokens")[0].integer(0), 2);
}

}  // namespace
}  // namespace snapveil::service::testing
