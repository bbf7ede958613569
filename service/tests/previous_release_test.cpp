// Nodes of the release before and of this one on one PostgreSQL database, as while nodes are
// replaced one at a time: both serve sign-in, refresh and client-config, whichever of them set
// up the database and started first, and a session begun on one goes on at the other; and the
// history that the release before leaves is cleared by a node of this one while nodes of the
// release before refresh, without a conflict between the two.

#include <atomic>
#include <map>
#include <mutex>
#include <regex>

#include "node_answers.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

/** Built from git by tests/build-release.sh before these tests run. */
const std::string kPreviousRelease = PREVIOUS_RELEASE_PROGRAM;

class NodesOfThePreviousRelease : public ::testing::TestWithParam<bool> {};

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST_P(NodesOfThePreviousRelease, ServeOneDatabaseSideBySide) {
  ASSERT_TRUE(std::filesystem::exists(kPreviousRelease)) << kPreviousRelease << " is built by tests/build-release.sh";
  const bool previous_first = GetParam();
  const std::string first = previous_first ? kPreviousRelease : SERVICE_EXECUTABLE;
  const std::string second = previous_first ? SERVICE_EXECUTABLE : kPreviousRelease;
  TempFolder folder;
  const std::string dir = (folder.path() / "service").string();
  const auto [code, out] =
      run_service({"init", "--data-dir", dir, "--database", fresh_postgres_database()}, true, first);
  ASSERT_EQ(code, 0) << out;
  std::smatch password;
  ASSERT_TRUE(std::regex_search(out, password, std::regex("One-time temporary password: (\\S+)")));
  const std::string key = trimmed(run_service({"anon-key", "--data-dir", dir}, false, first).second);

  // The first node brings the database to its schema before the second starts.
  Node first_node({"--data-dir", dir, "--threads", "2"}, first);
  ASSERT_NE(first_node.port, 0);
  Node second_node({"--data-dir", dir, "--threads", "2"}, second);
  ASSERT_NE(second_node.port, 0);

  for (const auto* node : {&first_node, &second_node}) {
    const auto other = node == &second_node ? first_node.port : second_node.port;
    const auto signed_in = Client(node->port)
                               .send(client_request(key, "/auth/v1/token?grant_type=password",
                                                    {{"email", "admin"}, {"password", password[1].str()}}));
    ASSERT_EQ(signed_in.result_int(), 200u) << signed_in.body();
    const auto refreshed = Client(other).send(
        client_request(key, "/auth/v1/token?grant_type=refresh_token",
                       {{"refresh_token", nlohmann::json::parse(signed_in.body())["refresh_token"]}}));
    ASSERT_EQ(refreshed.result_int(), 200u) << refreshed.body();
    const std::string token = nlohmann::json::parse(refreshed.body())["access_token"];
    for (const auto port : {node->port, other}) {
      const auto config =
          Client(port).send(client_request(key, "/functions/v1/client-config", nlohmann::json::object(), token));
      EXPECT_EQ(config.result_int(), 200u) << config.body();
    }
  }
}

// The release before deletes the oldest ended sessions in each refresh, a hundred at a time with
// their tokens, while this release's retention job removes them in batches of its own: on a
// database with months of history, the two met in deadlocks, and the release before answered
// those refreshes 500 (its client signs the user out). The job now leaves ended sessions to that
// release while its nodes refresh. The history is as that release leaves it: sessions that ended
// months ago, each with the used tokens it keeps.
TEST(HistoryOfThePreviousRelease, ItsRefreshesMeetNoConflictWhileANodeOfThisReleaseClearsIt) {
  ASSERT_TRUE(std::filesystem::exists(kPreviousRelease)) << kPreviousRelease << " is built by tests/build-release.sh";
  constexpr std::int64_t kEndedSessions = 60'000;
  constexpr std::int64_t kUsedTokensEach = 4;
  constexpr std::int64_t kClients = 24;
  TempFolder folder;
  const std::string dir = (folder.path() / "service").string();
  const std::string address = fresh_postgres_database();
  const auto [code, out] = run_service({"init", "--data-dir", dir, "--database", address}, true, kPreviousRelease);
  ASSERT_EQ(code, 0) << out;
  const std::string key = trimmed(run_service({"anon-key", "--data-dir", dir}, false, kPreviousRelease).second);
  auto opened = open_postgres_database(address, DatabaseLimits{std::chrono::seconds(60)});
  ASSERT_TRUE(opened.has_value());
  Database& store = **opened;

  const std::string admin = query_rows(store, "SELECT id FROM accounts")[0].text(0);
  // Times as the service writes them, the given number of seconds ago.
  const auto iso = [](const std::string& seconds_ago) {
    return R"(to_char(now() AT TIME ZONE 'UTC' - interval '1 second' * CAST()" + seconds_ago +
           R"( AS INTEGER), 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'))";
  };
  constexpr std::int64_t kMonthsAgo = 150 * 86400;
  const SqlQuery history[] = {
      {"INSERT INTO auth_sessions (id, account_id, created_at, revoked_at) SELECT 'ended-' || i, $1, " + iso("$2") +
           ", " + iso("$2 - i") + " FROM generate_series(1, $3) i",
       {admin, kMonthsAgo, kEndedSessions}},
      {"INSERT INTO refresh_tokens (token_hash, session_id, used, used_at, created_at) SELECT 'used-' || i, 'ended-' "
       "|| (i % $2 + 1), 1, $3, " +
           iso("$1") + " FROM generate_series(1, CAST($2 AS INTEGER) * CAST($4 AS INTEGER)) i",
       {kMonthsAgo, kEndedSessions, system_clock()() / 1'000'000 - kMonthsAgo, kUsedTokensEach}},
      {"INSERT INTO auth_sessions (id, account_id, created_at) SELECT 'live-' || i, $1, " + iso("$3") +
           " FROM generate_series(1, $2) i",
       {admin, kClients, std::int64_t{0}}},
      {"INSERT INTO refresh_tokens (token_hash, session_id, used, created_at) SELECT encode(sha256(convert_to("
       "'live-token-' || i, 'UTF8')), 'hex'), 'live-' || i, 0, " +
           iso("$2") + " FROM generate_series(1, $1) i",
       {kClients, std::int64_t{0}}},
  };
  const auto seeded = store.transact([&](SqlSession& s) -> Done {
    if (auto rows = s.query_all(history); !rows) return std::unexpected(rows.error());
    return {};
  });
  ASSERT_TRUE(seeded.has_value()) << seeded.error().log_text();
  const auto ended_sessions = [&] {
    return query_rows(store, "SELECT COUNT(*) FROM auth_sessions WHERE revoked_at IS NOT NULL")[0].integer(0);
  };

  Node previous_a({"--data-dir", dir, "--threads", "2"}, kPreviousRelease);
  Node previous_b({"--data-dir", dir, "--threads", "2"}, kPreviousRelease);
  ASSERT_NE(previous_a.port, 0);
  ASSERT_NE(previous_b.port, 0);
  std::map<unsigned, std::int64_t> statuses;
  {
    // Each client refreshes its session at the two nodes in turn, until the history is gone.
    std::atomic<bool> stop = false;
    std::atomic<std::int64_t> answered = 0;
    std::mutex counting;
    std::vector<std::jthread> clients;
    const auto stop_clients = [&] {
      stop = true;
      clients.clear();
    };
    for (std::int64_t i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] {
        std::string token = "live-token-" + std::to_string(i + 1);
        for (std::int64_t round = 0; !stop; ++round) {
          const auto port = (i + round) % 2 == 0 ? previous_a.port : previous_b.port;
          const Answer answer = answer_of(
              port, client_request(key, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}}));
          {
            std::lock_guard lock(counting);
            ++statuses[answer.status];
          }
          ++answered;
          // Anything but a new token leaves the token unused: its transaction was rolled back.
          if (answer.status == 200) token = answer.body["refresh_token"];
        }
      });
    }
    if (!eventually([&] { return answered >= kClients; })) {
      stop_clients();
      FAIL() << "the nodes of the release before do not answer";
    }
    // A node of this release starts beside them, and its retention job clears the history.
    Node current({"--data-dir", dir, "--threads", "2"});
    const bool cleared = current.port != 0 && while_shrinking(ended_sessions);
    stop_clients();
    ASSERT_NE(current.port, 0);
    EXPECT_TRUE(cleared) << ended_sessions() << " ended sessions left";
  }
  std::string tally;
  std::int64_t answers = 0;
  for (const auto& [status, count] : statuses) {
    tally += " " + std::to_string(status) + ": " + std::to_string(count);
    answers += count;
  }
  EXPECT_EQ(statuses[500], 0) << "answers by status:" << tally;
  EXPECT_EQ(statuses[200], answers) << "answers by status:" << tally;
}

INSTANTIATE_TEST_SUITE_P(StartOrders, NodesOfThePreviousRelease, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PreviousReleaseFirst" : "ThisReleaseFirst";
                         });

}  // namespace
}  // namespace snapveil::service::testing
