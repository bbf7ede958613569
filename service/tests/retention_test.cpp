// What the database keeps while clients loop: refusals of the brakes, refresh tokens, ended
// sessions and sign-in addresses stay bounded, on both back ends.

#include "auth/caller.h"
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
  const auto renew_active = [&] {
    auto rotated = refresh_session(*context, active.refresh_token, origin);
    ASSERT_TRUE(rotated.has_value());
    active.refresh_token = (*rotated)["refresh_token"];
  };

  clock.advance_seconds(29 * 86400);
  renew_active();
  EXPECT_EQ(rows_of(*database, dormant_sessions), 4) << "ended sessions are kept 30 days";
  ASSERT_TRUE(sign_in("active", active.password, origin).has_value());
  EXPECT_EQ(rows_of(*database, dormant_addresses), 1);

  clock.advance_seconds(2 * 86400);
  renew_active();
  EXPECT_EQ(rows_of(*database, dormant_sessions), 0);
  EXPECT_EQ(rows_of(*database, dormant_tokens), 0);
  EXPECT_EQ(rows_of(*database, "auth_sessions"), rows_of(*database, "auth_sessions WHERE revoked_at IS NULL"))
      << "live sessions stay";
  ASSERT_TRUE(sign_in("active", active.password, origin).has_value());
  EXPECT_EQ(rows_of(*database, dormant_addresses), 0) << "another account's sign-in removes them";
  EXPECT_EQ(rows_of(*database, "sign_in_addresses"), 1);
}

SERVICE_TEST_BACKENDS(Retention);

}  // namespace
}  // namespace snapveil::service::testing
