// What the database keeps while clients loop: refusals of the brakes, refresh tokens, ended
// sessions and sign-in addresses stay bounded, on both back ends; the node's retention job
// removes what it keeps no longer.

#include <chrono>
#include <thread>

#include "accounts/retention.h"
#include "auth/caller.h"
#include "auth/refresh_token_text.h"
#include "served_program.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

using Retention = ServiceTest;

std::int64_t rows_of(Database& database, const std::string& table) {
  return query_rows(database, "SELECT COUNT(*) FROM " + table)[0].integer(0);
}

TEST_P(Retention, RefusedSignInsAndRefreshesByTheThousandLeaveTheDatabaseBounded) {
  Member member = add_account("looper");
  const RequestOrigin sprayer{"198.51.100.20", "sprayer"};
  // One address past the brakes of one account, another guessing a new name each time.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_FALSE(sign_in("looper", "a wrong guess", origin).has_value());
    ASSERT_FALSE(sign_in("name" + std::to_string(i), "a wrong guess", sprayer).has_value());
  }
  // The refusals of each brake in this window are one row, with their count.
  const auto refusals = query_rows(*database,
                                   "SELECT SUM(occurrences), COUNT(*) FROM audit_log WHERE action = "
                                   "'auth.sign_in.throttled'");
  EXPECT_EQ(refusals[0].integer(1), 2);
  const auto named = query_rows(*database,
                                "SELECT actor_email FROM audit_log WHERE action = 'auth.sign_in.throttled' "
                                "ORDER BY occurrences");
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].text(0), "unknown account") << "the address refused across accounts guesses at no one account";
  EXPECT_EQ(named[1].text(0), member.account.email);
  const std::int64_t failures = rows_of(*database, "audit_log WHERE action = 'auth.sign_in.failure'");
  EXPECT_EQ(refusals[0].integer(0) + failures, 2000);
  EXPECT_LT(rows_of(*database, "audit_log"), 100);
  EXPECT_LT(rows_of(*database, "sign_in_checks"), 200);

  for (int i = 0; i < 1000; ++i) {
    auto rotated = refresh_session(*context, member.refresh_token, origin);
    ASSERT_TRUE(rotated.has_value()) << i << ": " << rotated.error().message;
    member.refresh_token = (*rotated)["refresh_token"];
  }
  EXPECT_LE(rows_of(*database, "refresh_tokens"), 21) << "the fresh token and the twenty newest used ones";
  EXPECT_EQ(rows_of(*database, "auth_sessions"), 1);

  // A later window's refusals are a row of their own.
  clock.advance_seconds(ThrottleLimits{}.window_seconds);
  for (int i = 0; i < 20; ++i) sign_in("looper", "a wrong guess", origin);
  EXPECT_EQ(rows_of(*database, "audit_log WHERE action = 'auth.sign_in.throttled'"), 3);
}

TEST_P(Retention, EndedSessionsAndOldSignInAddressesGoAfterThirtyDaysForEveryAccount) {
  Member dormant = add_account("dormant");
  Member active = add_account("active");
  for (int i = 0; i < 3; ++i) sign_in_again(dormant);
  auto caller = authenticate(*context, dormant.bearer());
  ASSERT_TRUE(caller.has_value());
  ASSERT_TRUE(sign_out(*context, *caller, "global", origin).has_value());
  const std::string dormant_sessions = "auth_sessions WHERE account_id = '" + dormant.account.id + "'";
  const std::string dormant_addresses = "sign_in_addresses WHERE account_id = '" + dormant.account.id + "'";
  const std::string dormant_tokens = "refresh_tokens WHERE session_id IN (SELECT id FROM " + dormant_sessions + ")";
  // The node's retention job, its batches one after another until nothing is left.
  const auto retention = [&] {
    for (;;) {
      auto removed = database->transact_value<std::int64_t>([&](SqlSession& s) {
        return remove_expired_rows(s, clock.clock()(), ThrottleLimits{}.known_address_seconds);
      });
      ASSERT_TRUE(removed.has_value()) << removed.error().message;
      if (*removed == 0) return;
    }
  };

  clock.advance_seconds(29 * 86400);
  ASSERT_TRUE(sign_in("active", active.password, origin).has_value());
  retention();
  EXPECT_EQ(rows_of(*database, dormant_sessions), 4) << "ended sessions are kept 30 days";
  EXPECT_EQ(rows_of(*database, dormant_addresses), 1);
  EXPECT_EQ(rows_of(*database, "sign_in_addresses"), 2);

  clock.advance_seconds(2 * 86400);
  ASSERT_TRUE(sign_in("active", active.password, origin).has_value());
  EXPECT_EQ(rows_of(*database, dormant_addresses), 1) << "a sign-in removes nothing";
  retention();
  EXPECT_EQ(rows_of(*database, dormant_sessions), 0);
  EXPECT_EQ(rows_of(*database, dormant_tokens), 0);
  EXPECT_EQ(rows_of(*database, "auth_sessions"), rows_of(*database, "auth_sessions WHERE revoked_at IS NULL"))
      << "live sessions stay";
  EXPECT_EQ(rows_of(*database, dormant_addresses), 0);
  EXPECT_EQ(rows_of(*database, "sign_in_addresses"), 1);
}

// Nodes of the release before delete ended sessions in their refreshes: while one of them
// refreshes (its tokens carry no mark), the job leaves ended sessions to them.
TEST_P(Retention, EndedSessionsAreLeftToNodesOfThePreviousReleaseWhileTheyRefresh) {
  Member dormant = add_account("dormant");
  Member active = add_account("active");
  auto caller = authenticate(*context, dormant.bearer());
  ASSERT_TRUE(caller.has_value());
  ASSERT_TRUE(sign_out(*context, *caller, "global", origin).has_value());
  const auto batch = [&] {
    auto removed = database->transact_value<std::int64_t>(
        [&](SqlSession& s) { return remove_expired_rows(s, clock.clock()(), ThrottleLimits{}.known_address_seconds); });
    EXPECT_TRUE(removed.has_value()) << removed.error().message;
    return rows_of(*database, "auth_sessions WHERE account_id = '" + dormant.account.id + "'");
  };
  clock.advance_seconds(31 * 86400);
  // A refresh on a node of the release before: the token it issues has no mark.
  auto refreshed = refresh_session(*context, active.refresh_token, origin);
  ASSERT_TRUE(refreshed.has_value());
  query_rows(*database, "UPDATE refresh_tokens SET marked = NULL WHERE used = 0");
  EXPECT_EQ(batch(), 1);
  clock.advance_seconds(kPreviousReleaseQuietSeconds - 60);
  EXPECT_EQ(batch(), 1);
  clock.advance_seconds(120);
  EXPECT_EQ(batch(), 0) << "ten minutes after that node's last refresh";
}

// The job's look for a recent token of the release before reads the end of the index of
// unmarked tokens, under the plan the database keeps for the statement: on PostgreSQL the
// generic plan of the prepared statement, which for a search of tokens newer than a parameter
// was a scan of the whole table.
TEST_P(Retention, TheLookForTokensOfThePreviousReleaseReadsAnIndexUnderEveryPlan) {
  Member member = add_account("history");
  const std::string session_id = read_token_mark(kTestSecret, member.refresh_token)->session_id;
  const std::string long_ago = iso_time(clock.clock()() - 40LL * 86400 * 1'000'000);
  const std::string newest = iso_time(clock.clock()() - 86400LL * 1'000'000);
  // Two of every three tokens of the release before, without the mark.
  query_rows(*database,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 90000) INSERT INTO "
             "refresh_tokens (token_hash, session_id, used, created_at, marked) SELECT 'history-' || i, $1, 1, "
             "CASE WHEN i = 45001 THEN $3 ELSE $2 END, CASE WHEN i % 3 = 0 THEN 1 END FROM n",
             {session_id, long_ago, newest});
  query_rows(*database, "ANALYZE refresh_tokens");
  std::string plan;
  if (GetParam() == Backend::postgresql) {
    const auto explained = database->transact_value<SqlRows>([&](SqlSession& s) -> Result<SqlRows> {
      const SqlQuery steps[] = {{"SET LOCAL plan_cache_mode = force_generic_plan", {}},
                                {"PREPARE newest_unmarked AS " + std::string(kNewestUnmarkedTokenSql), {}},
                                {"EXPLAIN EXECUTE newest_unmarked", {}},
                                {"DEALLOCATE newest_unmarked", {}}};
      auto all = s.query_all(steps);
      if (!all) return std::unexpected(all.error());
      return all->at(2);
    });
    ASSERT_TRUE(explained.has_value()) << explained.error().message;
    for (const auto& row : *explained) plan += row.text(0) + "\n";
  } else {
    for (const auto& row : query_rows(*database, "EXPLAIN QUERY PLAN " + std::string(kNewestUnmarkedTokenSql))) {
      plan += row.text(3) + "\n";
    }
  }
  // PostgreSQL: "Index Only Scan Backward using refresh_tokens_unmarked"; SQLite: "SEARCH
  // refresh_tokens USING INDEX refresh_tokens_unmarked". A read of the whole table is "Seq Scan"
  // and "SCAN refresh_tokens".
  EXPECT_NE(plan.find("refresh_tokens_unmarked"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN refresh_tokens\n"), std::string::npos) << plan;
  EXPECT_EQ(query_rows(*database, std::string(kNewestUnmarkedTokenSql))[0].text(0), newest);
}

SERVICE_TEST_BACKENDS(Retention);

// A database with history, as the release before left it: sessions that ended long ago, each
// holding thousands of used tokens (that release kept every one). The node's retention job
// works them off at its start, in batches, while users sign in and refresh: no request fails or
// waits for the backlog (removing it in a request took longer than the limit, and every refresh
// failed). Requests and batches alike are slower on a busy machine, so the node has a limit that
// such a machine does not reach, and the requests are all answered while the backlog is still
// there: a request that removed it would be answered only after it had gone.
class RetentionOfAHistory : public ::testing::TestWithParam<Backend> {};

TEST_P(RetentionOfAHistory, NeverFailsNorHoldsUpSignInsAndRefreshes) {
  ServedProgram served(GetParam(), {});
  ASSERT_NE(served.port, 0);
  const std::string admin = query_rows(served.database(), "SELECT id FROM accounts")[0].text(0);
  constexpr std::int64_t kSessions = 100;
  constexpr std::int64_t kTokens = 400'000;
  const std::string long_ago = iso_time(system_clock()() - 40LL * 86400 * 1'000'000);
  // One transaction: the retention job of the node already running never sees an ended session
  // before its tokens, which it would remove as empty under their feet.
  const SqlQuery history[] = {
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $3) INSERT INTO auth_sessions "
       "(id, account_id, created_at, revoked_at) SELECT 'ended-' || i, $1, $2, $2 FROM n",
       {admin, long_ago, kSessions}},
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $3) INSERT INTO refresh_tokens "
       "(token_hash, session_id, used, created_at) SELECT 'used-' || i, 'ended-' || (i % $2 + 1), 1, $1 FROM n",
       {long_ago, kSessions, kTokens}},
  };
  const auto inserted = served.database().transact([&](SqlSession& s) -> Done {
    if (auto rows = s.query_all(history); !rows) return std::unexpected(rows.error());
    return {};
  });
  ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  served.serve({});
  ASSERT_NE(served.port, 0);

  const auto answers = all_at_once(2, [&](std::size_t client) {
    std::vector<unsigned> statuses;
    auto session = served.admin_session();
    std::string token = session.value("refresh_token", "");
    for (int i = 0; i < 10; ++i) {
      const auto reply =
          served.send_from("127.0.0." + std::to_string(client + 1),
                           served.api_request("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}}));
      statuses.push_back(reply.result_int());
      if (reply.result_int() != 200) break;
      token = nlohmann::json::parse(reply.body())["refresh_token"];
    }
    return statuses;
  });
  const auto ended_sessions = [&] {
    return query_rows(served.database(), "SELECT COUNT(*) FROM auth_sessions WHERE id LIKE 'ended-%'")[0].integer(0);
  };
  EXPECT_GT(ended_sessions(), 0) << "every request was answered before the job had removed the history";
  for (const auto& statuses : answers) {
    EXPECT_EQ(statuses, std::vector<unsigned>(10, 200u));
  }
  // The job has no time limit: on a busy machine each batch takes longer, so the test waits for
  // as long as the history keeps shrinking.
  EXPECT_TRUE(while_shrinking([&] {
    return query_rows(served.database(), "SELECT COUNT(*) FROM refresh_tokens WHERE token_hash LIKE 'used-%'")[0]
        .integer(0);
  })) << "the job removes the whole history";
  EXPECT_TRUE(eventually([&] { return ended_sessions() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Backends, RetentionOfAHistory, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace snapveil::service::testing
