// A node while its database keeps it waiting or is gone: a lock held by another session, a
// database frozen, stopped and started again. Nodes run as processes of their own, and the
// database answers only what it would answer an operator's session.

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "node_answers.h"
#include "outside_lock.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBusy = "The account service is busy. Please try again shortly.";
constexpr const char* kUnreachable = "The account database cannot be reached. Please try again shortly.";

HttpRequest plain_get(const std::string& target) { return HttpRequest(http::verb::get, target, 11); }

/** Whether a write of this process finds the database locked, on SQLite, without waiting. */
bool write_locked(const std::filesystem::path& file) {
  auto database = open_sqlite_database(file, false, DatabaseLimits{0ms});
  if (!database) return false;
  auto written = (*database)->transact([](SqlSession&) -> Done { return {}; });
  return !written && written.error().status == 503;
}

class NodeDatabaseWaits : public ::testing::TestWithParam<Backend> {};

TEST_P(NodeDatabaseWaits, ALockHeldElsewhereAnswers503InTimeWhileTheHealthCheckAnswersAtOnce) {
  const bool postgres = GetParam() == Backend::postgresql;
  ServedProgram served(GetParam(), {"--database-connections", "2", "--database-timeout-seconds", "2"});
  ASSERT_NE(served.port, 0);
  const auto admin = served.admin_session();
  const auto note = [&] {
    return served.api_request("/functions/v1/admin-platform",
                              {{"operation", "users.set-note"}, {"userId", admin["user"]["id"]}, {"notes", "held"}},
                              admin.value("access_token", ""));
  };
  const auto sqlite_file = served.dir() / "accounts.sqlite3";

  // Declared before the lock, so that the lock is let go before they are waited for.
  std::vector<std::future<Answer>> changes;
  std::future<Answer> health;
  OutsideLock lock(GetParam(), postgres ? served.database_address() : sqlite_file.string());
  ASSERT_TRUE(
      eventually([&] { return postgres ? lock_sessions(served.database(), true) == 1 : write_locked(sqlite_file); }));
  // Twice as many changes as the node has database threads, from two addresses: one address
  // alone leaves the last one free for others.
  for (int i = 0; i < 4; ++i) {
    changes.push_back(send_later(served.port, note(), "127.0.0." + std::to_string(1 + i % 2)));
  }
  if (postgres) {
    ASSERT_TRUE(eventually([&] { return lock_sessions(served.database(), false) == 2; }));
  }

  health = send_later(served.port, plain_get("/auth/v1/health"));
  EXPECT_EQ(when_ready(health).status, 200u);
  EXPECT_TRUE(std::ranges::all_of(changes, pending)) << "every database thread still waits";
  const Answer ready = answer_of(served.port, plain_get("/auth/v1/ready"));
  EXPECT_EQ(ready.status, 200u) << "the database itself answers";
  for (auto& change : changes) {
    const Answer answer = when_ready(change);
    EXPECT_EQ(answer.status, 503u);
    EXPECT_EQ(answer.body.value("error", ""), kBusy);
    EXPECT_EQ(answer.retry_after, "1");
  }
  lock.release();
  EXPECT_EQ(answer_of(served.port, note()).status, 200u);
}

INSTANTIATE_TEST_SUITE_P(Backends, NodeDatabaseWaits, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

// A refresh whose client closed its connection while the request waited in line for the
// node's only database turn is never run: its token is still fresh after the turn came, and
// presented again it is a plain use, not a retry of a lost answer. On PostgreSQL, where the test
// sees the turn held by a change that waits for a lock.
TEST(PostgreSQLRequestsInLine, ARefreshWhoseClientHasGoneBeforeItsTurnIsNotRun) {
  ServedProgram served(Backend::postgresql, {"--database-connections", "1", "--database-timeout-seconds", "30"});
  ASSERT_NE(served.port, 0);
  const auto admin = served.admin_session();
  const std::string token = admin.value("refresh_token", "");
  const auto refresh = [&] {
    return served.api_request("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
  };
  std::future<Answer> change;
  {
    OutsideLock lock(Backend::postgresql, served.database_address());
    ASSERT_TRUE(eventually([&] { return lock_sessions(served.database(), true) == 1; }));
    change = send_later(
        served.port,
        served.api_request("/functions/v1/admin-platform",
                           {{"operation", "users.set-note"}, {"userId", admin["user"]["id"]}, {"notes", "held"}},
                           admin.value("access_token", "")),
        "127.0.0.2");
    ASSERT_TRUE(eventually([&] { return lock_sessions(served.database(), false) == 1; })) << "the turn is held";
    Client(served.port, "127.0.0.3").write(refresh());
  }
  EXPECT_EQ(when_ready(change).status, 200u);
  const Answer used = answer_of(served.port, refresh());
  EXPECT_EQ(used.status, 200u) << used.body.dump();
  EXPECT_TRUE(query_rows(served.database(),
                         "SELECT 1 FROM audit_log WHERE action IN ('auth.refresh_token.retried', "
                         "'auth.refresh_token.reused')")
                  .empty());
}

/** A node on the PostgreSQL test cluster, which the tests stop, start, restart and freeze. */
class PostgreSQLOutage : public ::testing::Test {
 protected:
  void serve(const std::vector<std::string>& options) {
    served.emplace(Backend::postgresql, options);
    ASSERT_NE(served->port, 0);
    token = served->admin_session().value("access_token", "");
  }
  /** A script of the cluster's, on its address, with the step when given. */
  bool cluster(const std::string& script, const std::string& step = "") const {
    return run_cluster_script(script, served->database_address(), step);
  }
  HttpRequest config() const {
    return served->api_request("/functions/v1/client-config", nlohmann::json::object(), token);
  }
  Answer answer(const HttpRequest& request) const { return answer_of(served->port, request); }
  /** client-config sent on `count` connections at once; the statuses. */
  std::vector<unsigned> configs_at_once(std::size_t count) {
    return all_at_once(count, [&](std::size_t) { return answer(config()).status; });
  }

  /** Freezes the cluster for its lifetime. */
  class Frozen {
   public:
    explicit Frozen(const PostgreSQLOutage& test) : test_(test) {
      EXPECT_TRUE(test_.cluster("control-postgres.sh", "freeze"));
    }
    ~Frozen() { EXPECT_TRUE(test_.cluster("control-postgres.sh", "thaw")); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

   private:
    const PostgreSQLOutage& test_;
  };

  std::optional<ServedProgram> served;
  std::string token;
};

TEST_F(PostgreSQLOutage, AFrozenDatabaseAnswers503InTimeWhileTheHealthCheckAnswersAtOnce) {
  serve({"--database-connections", "2", "--database-timeout-seconds", "1"});
  ASSERT_EQ(answer(config()).status, 200u);
  {
    // Declared before the freeze, so that the cluster is thawed before they are waited for.
    std::vector<std::future<Answer>> configs;
    std::future<Answer> health;
    const Frozen frozen(*this);
    for (int i = 0; i < 3; ++i) configs.push_back(send_later(served->port, config()));
    health = send_later(served->port, plain_get("/auth/v1/health"));
    EXPECT_EQ(when_ready(health).status, 200u);
    EXPECT_TRUE(std::ranges::all_of(configs, pending)) << "the database threads still wait";
    const Answer ready = answer(plain_get("/auth/v1/ready"));
    EXPECT_EQ(ready.status, 503u);
    EXPECT_EQ(ready.body.value("status", ""), "not ready");
    EXPECT_EQ(ready.retry_after, "1");
    for (auto& sent : configs) {
      const Answer refused = when_ready(sent);
      EXPECT_EQ(refused.status, 503u);
      EXPECT_TRUE(refused.body.value("error", "") == kUnreachable || refused.body.value("error", "") == kBusy)
          << refused.body.dump();
      EXPECT_EQ(refused.retry_after, "1");
    }
  }
  EXPECT_TRUE(eventually([&] { return answer(config()).status == 200; }));
}

// Requests from addresses of their own, one every quarter of a second while the database is
// frozen: each waits in line for the one database connection, then on the database, and all
// its waits together end within the limit.
TEST_F(PostgreSQLOutage, AllTheWaitsOfARequestTogetherEndWithinTheLimit) {
  constexpr auto kLimit = 2s;
  serve({"--database-connections", "1", "--database-timeout-seconds", "2"});
  ASSERT_EQ(answer(config()).status, 200u);
  struct Timed {
    Answer answer;
    std::chrono::steady_clock::duration took;
  };
  std::vector<std::future<Timed>> sent;
  {
    const Frozen frozen(*this);
    for (int i = 0; i < 16; ++i) {
      sent.push_back(std::async(std::launch::async, [&, from = "127.0.30." + std::to_string(i + 1)] {
        const auto start = std::chrono::steady_clock::now();
        Answer answer = answer_of(served->port, config(), from);
        return Timed{answer, std::chrono::steady_clock::now() - start};
      }));
      std::this_thread::sleep_for(250ms);
    }
    for (auto& one : sent) ASSERT_EQ(one.wait_for(kAnswerGuard), std::future_status::ready);
  }
  for (auto& one : sent) {
    const Timed timed = one.get();
    EXPECT_EQ(timed.answer.status, 503u);
    EXPECT_EQ(timed.answer.retry_after, "1") << "in line or on the database";
    // A margin of half the limit, where waits one after another would take twice the limit.
    EXPECT_LT(timed.took, kLimit + kLimit / 2)
        << std::chrono::duration_cast<std::chrono::milliseconds>(timed.took).count() << " ms";
  }
  EXPECT_TRUE(eventually([&] { return answer(config()).status == 200; }));
}

TEST_F(PostgreSQLOutage, AfterARestartTheFirstRequestsSucceedAndReadinessFollowsTheDatabase) {
  serve({"--database-connections", "4"});
  // Four connections in the node's pool.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(configs_at_once(8), std::vector<unsigned>(8, 200u));
  }
  ASSERT_TRUE(cluster("restart-postgres.sh"));
  EXPECT_EQ(configs_at_once(8), std::vector<unsigned>(8, 200u)) << "the first requests after the restart";

  ASSERT_TRUE(cluster("control-postgres.sh", "stop"));
  EXPECT_TRUE(eventually([&] { return answer(plain_get("/auth/v1/ready")).status == 503; }));
  EXPECT_EQ(answer(plain_get("/auth/v1/health")).status, 200u);
  const Answer refused = answer(config());
  EXPECT_EQ(refused.status, 503u);
  EXPECT_EQ(refused.body.value("error", ""), kUnreachable);
  EXPECT_EQ(refused.retry_after, "1");
  ASSERT_TRUE(cluster("control-postgres.sh", "start"));
  EXPECT_TRUE(eventually([&] { return answer(plain_get("/auth/v1/ready")).status == 200; }));
  EXPECT_EQ(answer(config()).status, 200u);
}

// The one-off commands on a database server that a busy machine keeps from answering for longer
// than a request waits: they wait as an operator would, a minute at each step unless told
// otherwise. The server is frozen before the command starts and let go after it.
class CommandsOnASlowPostgreSQL : public ::testing::Test {
 protected:
  std::pair<int, std::string> run_while_frozen(const std::vector<std::string>& args, std::chrono::seconds frozen) {
    EXPECT_TRUE(run_cluster_script("control-postgres.sh", address, "freeze"));
    ChildProcess command(args, true);
    std::this_thread::sleep_for(frozen);
    EXPECT_TRUE(run_cluster_script("control-postgres.sh", address, "thaw"));
    std::string out = command.rest();
    return {command.wait(), out};
  }

  const std::string address = fresh_postgres_database();
  TempFolder folder;
  const std::string dir = (folder.path() / "service").string();
};

TEST_F(CommandsOnASlowPostgreSQL, InitAndAnAccountChangeWaitLongerThanARequestWould) {
  // Longer than a request's 5 s.
  constexpr auto kSilence = 7s;
  const auto [initialised, init_out] = run_while_frozen({"init", "--data-dir", dir, "--database", address}, kSilence);
  ASSERT_EQ(initialised, 0) << init_out;
  const auto [created, create_out] =
      run_while_frozen({"create-account", "--data-dir", dir, "--username", "dana"}, kSilence);
  EXPECT_EQ(created, 0) << create_out;
  EXPECT_NE(create_out.find("One-time temporary password: "), std::string::npos) << create_out;
}

TEST_F(CommandsOnASlowPostgreSQL, TheOperatorSetsTheWaitAndAnInitThatRanOutOfTimeLeavesNoFolderToServe) {
  for (const char* refused : {"0", "601", "ten"}) {
    const auto [code, out] =
        run_service({"init", "--data-dir", dir, "--database", address, "--database-timeout-seconds", refused}, true);
    EXPECT_EQ(code, 2) << refused;
    EXPECT_NE(out.find("The option --database-timeout-seconds needs a number from 1 to 600."), std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(dir)) << refused;
  }
  const auto [code, out] =
      run_while_frozen({"init", "--data-dir", dir, "--database", address, "--database-timeout-seconds", "1"}, 4s);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("Could not connect to the PostgreSQL database: no answer by the deadline"), std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / "signing-secret"));
}

}  // namespace
}  // namespace snapveil::service::testing
