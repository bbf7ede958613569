// Work that the database ends for a conflict with another transaction (a deadlock) runs again
// within the request's limit instead of failing, and the retention job takes ended sessions in
// the order the clean-up of the release before takes them, passing over those it holds.

#include "accounts/retention.h"
#include "accounts/sign_in_throttle.h"
#include "node_answers.h"
#include "outside_lock.h"
#include "served_program.h"
#include "store/migrations.h"

namespace snapveil::service::testing {
namespace {

/** Whether the operator's session (psql) is idle in its transaction with the statement done. */
bool outside_done(Database& database, const std::string& statement_part) {
  return query_rows(database,
                    "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'psql' AND state = 'idle in "
                    "transaction' AND strpos(query, $1) > 0",
                    {statement_part})[0]
             .integer(0) == 1;
}

// A refresh claims its token and then removes the session's old used tokens; an operator's
// session holds one of those and then asks for the claimed token: each waits for the other. The
// server ends the refresh's transaction (its wait began first, so it finds the circle), and the
// refresh runs again once the other lets go.
TEST(ConflictsOnPostgreSQL, ARefreshThatMeetsADeadlockRunsAgainAndSucceeds) {
  ServedProgram served(Backend::postgresql, {});
  ASSERT_NE(served.port, 0);
  Database& store = served.database();
  const std::string token = served.admin_session().value("refresh_token", "");
  const std::string session = query_rows(store, "SELECT id FROM auth_sessions WHERE revoked_at IS NULL")[0].text(0);
  query_rows(store,
             "INSERT INTO refresh_tokens (token_hash, session_id, used, used_at, created_at, marked) VALUES "
             "('old-used', $1, 1, 1000, '2020-01-01T00:00:00Z', 1)",
             {session});

  OutsideLock outside(
      Backend::postgresql, served.database_address(),
      "SET deadlock_timeout = '60s'; UPDATE refresh_tokens SET used = used WHERE token_hash = 'old-used'");
  ASSERT_TRUE(eventually([&] { return outside_done(store, "'old-used'"); }));
  auto refreshed = send_later(
      served.port, served.api_request("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}}));
  ASSERT_TRUE(eventually([&] { return sessions_waiting_for_locks(store) == 1; })) << "the refresh waits for old-used";
  const std::string closing = "UPDATE refresh_tokens SET used = used WHERE session_id = '" + session + "'";
  outside.run(closing);
  ASSERT_TRUE(eventually([&] { return outside_done(store, closing); }))
      << "the refresh's transaction was ended, and with it its hold on the token";
  EXPECT_TRUE(pending(refreshed)) << "the refresh runs again, and waits for the token";
  outside.release();

  const Answer answer = when_ready(refreshed);
  ASSERT_EQ(answer.status, 200u) << answer.body.dump();
  EXPECT_TRUE(eventually([&] {
    return query_rows(store, "SELECT deadlocks FROM pg_stat_database WHERE datname = current_database()")[0].integer(
               0) == 1;
  }));
  const Answer next = answer_of(served.port, served.api_request("/auth/v1/token?grant_type=refresh_token",
                                                                {{"refresh_token", answer.body["refresh_token"]}}));
  EXPECT_EQ(next.status, 200u) << next.body.dump();
  EXPECT_EQ(query_rows(store, "SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = 'old-used'")[0].integer(0), 0);
}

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
