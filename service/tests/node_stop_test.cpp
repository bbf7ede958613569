// A node stopped (SIGTERM, as a rolling restart does) while creates stream in, each on a
// connection of its own: it accepts no new connection, closes at once a kept connection that
// waits for a further request, answers every request it accepted, and exits 0: every create
// whose connection was taken is answered and carried out, and the others are not carried out.

#include <csignal>
#include <mutex>
#include <thread>

#include "node_answers.h"
#include "outside_lock.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

struct Create {
  std::string name;
  bool connected = false;  // false: its connection was refused
  unsigned status = 0;     // 0: not answered
  bool answered_after_stop = false;
};

TEST(NodeStopOnPostgreSQL, SigtermUnderAStreamOfCreatesAnswersEveryAcceptedRequestAndExitsZero) {
  ServedProgram served(Backend::postgresql, {"--database-timeout-seconds", "60", "--drain-seconds", "120"});
  ASSERT_NE(served.port, 0);
  const std::string token = served.admin_session().value("access_token", "");
  const auto create = [&](const std::string& name) {
    return served.api_request("/functions/v1/admin-platform",
                              {{"operation", "users.create"}, {"username", name}, {"role", "user"}}, token);
  };

  std::mutex mutex;
  std::vector<Create> creates;
  std::atomic<bool> stopped = false;
  const auto answered = [&](bool after_stop) {
    std::lock_guard lock(mutex);
    return std::ranges::count_if(creates,
                                 [&](const Create& c) { return c.status != 0 && c.answered_after_stop == after_stop; });
  };
  // Each stream sends its next create once the last is answered, until one is not.
  std::vector<std::thread> streams;
  for (int stream = 0; stream < 6; ++stream) {
    streams.emplace_back([&, stream] {
      for (int n = 0;; ++n) {
        Create sent{"stream" + std::to_string(stream) + "x" + std::to_string(n)};
        try {
          Client client(served.port);
          sent.connected = true;
          sent.status = client.send(create(sent.name)).result_int();
        } catch (const std::exception&) {
          sent.status = 0;
        }
        sent.answered_after_stop = stopped;
        std::lock_guard lock(mutex);
        creates.push_back(sent);
        if (sent.status == 0) return;
      }
    });
  }
  ASSERT_TRUE(eventually([&] { return answered(false) >= 12; }));

  // A kept connection, idle; then the creates under way are held at the lock of account changes.
  Client kept(served.port);
  EXPECT_EQ(kept.send(served.api_request("/functions/v1/client-config", nlohmann::json::object(), token)).result_int(),
            200u);
  OutsideLock lock(Backend::postgresql, served.database_address());
  ASSERT_TRUE(eventually([&] { return lock_sessions(served.database(), false) >= 1; }));
  stopped = true;
  served.signal(SIGTERM);

  EXPECT_TRUE(kept.closed_by_server(kAnswerGuard)) << "an idle kept connection is closed at once";
  EXPECT_EQ(answered(true), 0) << "while the creates under way still wait";
  EXPECT_TRUE(eventually([&] {
    try {
      Client refused(served.port);
      return false;
    } catch (const std::exception&) {
      return true;
    }
  })) << "no new connection is accepted";
  lock.release();
  for (auto& stream : streams) stream.join();
  EXPECT_EQ(served.wait(), 0);

  EXPECT_GE(answered(true), 1) << "the creates under way at the stop were answered";
  for (const auto& sent : creates) {
    const auto stored = query_rows(served.database(), "SELECT COUNT(*) FROM accounts WHERE email = $1",
                                   {sent.name + "@snapveil.invalid"})[0]
                            .integer(0);
    if (!sent.connected) {
      EXPECT_EQ(stored, 0) << sent.name << " was refused, and so not carried out";
    } else {
      EXPECT_EQ(sent.status, 200u) << sent.name;
      EXPECT_EQ(stored, 1) << sent.name;
    }
  }
}

}  // namespace
}  // namespace snapveil::service::testing
