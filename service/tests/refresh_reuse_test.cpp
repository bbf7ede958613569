// Reuse of a refresh token ends its session however many refreshes came between, however fast,
// while a session keeps only a few rows; a token that names another's session without the
// service's mark ends nothing; a retry is audited and never widened by a clock that runs ahead.
// On both back ends.

#include "accounts/auth_sessions.h"
#include "auth/caller.h"
#include "auth/refresh_token_text.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

using RefreshReuse = ServiceTest;

std::int64_t count_of(Database& database, const std::string& sql) { return query_rows(database, sql)[0].integer(0); }

/** The refreshes of a chain: each uses the token the one before gave; the last reply. */
nlohmann::ordered_json refresh_chain(ServiceContext& context, std::string token, int times, const RequestOrigin& from,
                                     const std::function<void()>& between) {
  nlohmann::ordered_json reply;
  for (int i = 0; i < times; ++i) {
    between();
    auto rotated = refresh_session(context, token, from);
    EXPECT_TRUE(rotated.has_value()) << i << ": " << (rotated ? "" : rotated.error().message);
    if (!rotated) break;
    reply = *rotated;
    token = reply["refresh_token"];
  }
  return reply;
}

// A thief holding a copy refreshes many times, at the page's pace or far faster, before the
// owner comes back with its token: the owner's token is a reuse and the whole session ends, the
// thief's chain with it. In the quieter form the thief first presents the owner's just-used
// token within the retry interval, retiring the successor the owner holds.
TEST_P(RefreshReuse, AThiefRefreshingManyTimesCannotOutrunTheOwnersReuse) {
  const RequestOrigin thief_origin{"203.0.113.66", "thief"};
  struct Case {
    const char* name;
    bool retry_first;
    std::int64_t micros_between;
  };
  for (const Case& form : {Case{"a second apart", false, 1'000'000}, Case{"as fast as it can", false, 1'000},
                           Case{"after retrying the owner's use", true, 1'000}}) {
    SCOPED_TRACE(form.name);
    Member owner =
        add_account(std::string("owner") + (form.retry_first ? "r" : "") + std::to_string(form.micros_between));
    std::string thief_token = owner.refresh_token;
    if (form.retry_first) {
      auto owners = refresh_session(*context, owner.refresh_token, origin);
      ASSERT_TRUE(owners.has_value());
      owner.refresh_token = (*owners)["refresh_token"];
    }
    const auto thief =
        refresh_chain(*context, thief_token, 25, thief_origin, [&] { *clock.micros += form.micros_between; });
    ASSERT_FALSE(thief.empty());
    clock.advance_seconds(kRefreshRetrySeconds + 1);

    auto owners = refresh_session(*context, owner.refresh_token, origin);
    ASSERT_FALSE(owners.has_value());
    EXPECT_EQ(owners.error().code, "refresh_token_already_used");
    auto thiefs = refresh_session(*context, thief["refresh_token"].get<std::string>(), thief_origin);
    ASSERT_FALSE(thiefs.has_value());
    EXPECT_EQ(thiefs.error().status, 400u);
    EXPECT_EQ(authenticate(*context, "Bearer " + thief["access_token"].get<std::string>()).error().status, 401u);
    EXPECT_LE(count_of(*database,
                       "SELECT COUNT(*) FROM refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id "
                       "WHERE s.account_id = '" +
                           owner.account.id + "'"),
              21)
        << "the fresh token and at most twenty used ones";
  }
  EXPECT_EQ(count_of(*database, "SELECT COUNT(*) FROM audit_log WHERE action = 'auth.refresh_token.reused'"), 3);
  EXPECT_EQ(count_of(*database, "SELECT COUNT(*) FROM audit_log WHERE action = 'auth.refresh_token.retried'"), 1);
}

// Uses within one second keep the order of their chain: after 25 of them the newest used token
// still gets its retry, and every older one, kept or not, is a reuse that ends the session.
TEST_P(RefreshReuse, UsesWithinOneSecondArePrunedInTheOrderOfTheirChain) {
  for (const std::size_t presented : {std::size_t{12}, std::size_t{0}, std::size_t{23}}) {
    SCOPED_TRACE(presented);
    Member member = add_account("quick" + std::to_string(presented));
    std::vector<std::string> used;
    std::string token = member.refresh_token;
    for (int i = 0; i < 25; ++i) {
      *clock.micros += 1000;
      auto rotated = refresh_session(*context, token, origin);
      ASSERT_TRUE(rotated.has_value()) << i;
      used.push_back(token);
      token = (*rotated)["refresh_token"];
    }
    auto retried = refresh_session(*context, used.back(), origin);
    ASSERT_TRUE(retried.has_value()) << "the newest used token is kept for its retry";
    auto reused = refresh_session(*context, used[presented], origin);
    ASSERT_FALSE(reused.has_value());
    EXPECT_EQ(reused.error().code, "refresh_token_already_used");
    EXPECT_EQ(refresh_session(*context, (*retried)["refresh_token"].get<std::string>(), origin).error().status, 400u);
  }
}

// Session ids are no secret (an access token carries its own): a token that names another's
// session without the service's mark is unknown, and that session goes on.
TEST_P(RefreshReuse, ATokenNamingAnotherSessionWithoutTheServicesMarkEndsNothing) {
  Member victim = add_account("victim");
  const std::string session_id = read_token_mark(kTestSecret, victim.refresh_token)->session_id;
  const std::string forged[] = {
      make_refresh_token("another-secret-of-at-least-32-characters-0123", session_id, 1),
      "AAAA." + session_id + ".AAAA",
      "." + session_id + ".",
  };
  for (const std::string& token : forged) {
    auto refused = refresh_session(*context, token, origin);
    ASSERT_FALSE(refused.has_value()) << token;
    EXPECT_EQ(refused.error().code, "refresh_token_not_found");
  }
  EXPECT_TRUE(refresh_session(*context, victim.refresh_token, origin).has_value());
  EXPECT_EQ(count_of(*database, "SELECT COUNT(*) FROM audit_log WHERE action = 'auth.refresh_token.reused'"), 0);
}

// A node whose clock runs a minute ahead records the use: on this node's clock the use seems
// to lie ahead, and a token presented again 15 s later is a reuse, not a retry that the
// difference of the clocks would have allowed for a minute beyond the retry interval.
TEST_P(RefreshReuse, AUseRecordedByANodeWhoseClockRunsAheadDoesNotWidenTheRetryInterval) {
  Member member = add_account("skewed");
  ManualClock ahead;
  *ahead.micros = clock.micros->load() + 60'000'000;
  ServiceContext ahead_node{*database, context->settings, ahead.clock()};
  ASSERT_TRUE(refresh_session(ahead_node, member.refresh_token, origin).has_value());
  clock.advance_seconds(15);
  auto again = refresh_session(*context, member.refresh_token, origin);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code, "refresh_token_already_used");
}

SERVICE_TEST_BACKENDS(RefreshReuse);

}  // namespace
}  // namespace snapveil::service::testing
