// A caller changed while its calls are under way, tried against the program as it was
// found: a global admin's creates in flight while another global admin suspends it, all
// sent together. No change of the suspended admin may commit after its suspension.

#include <future>

#include "served_program.h"

namespace snapveil::service::testing {
namespace {

using CallerChanges = ::testing::TestWithParam<Backend>;

struct SignedIn {
  std::string token;
  std::string id;
};

SignedIn sign_in(const ServedProgram& served, const std::string& name, const std::string& password) {
  const auto reply = served.sign_in("127.0.0.1", name, password);
  EXPECT_EQ(reply.result_int(), 200u) << reply.body();
  const auto body = nlohmann::json::parse(reply.body(), nullptr, false);
  return {body.value("access_token", ""), body.contains("user") ? body["user"].value("id", "") : ""};
}

// Enough trials that, without the check inside the writing transaction, creates commit after
// the suspension on both back ends.
constexpr int kTrials = 4;
constexpr std::size_t kCreates = 8;

TEST_P(CallerChanges, NoCreateOfASuspendedAdminCommitsAfterItsSuspension) {
  // The order of the commits is under test, not the database's wait limit: a slow machine
  // hashing the creates' passwords may keep the suspension in line for longer than 5 seconds.
  ServedProgram served(GetParam(), {"--database-timeout-seconds", "60"});
  const std::string second_password = served.add_account("second", "global_admin");
  const SignedIn first = sign_in(served, "admin", served.admin_password);
  Database& database = served.database();
  const auto change = [&](const SignedIn& by, const nlohmann::json& arguments) {
    return served.send_from("127.0.0.1", served.api_request("/functions/v1/admin-platform", arguments, by.token))
        .result_int();
  };
  for (int trial = 0; trial < kTrials; ++trial) {
    const SignedIn second = sign_in(served, "second", second_password);
    const auto statuses = all_at_once(kCreates + 1, [&](std::size_t i) {
      if (i == kCreates) {
        return change(first, {{"operation", "users.set-status"}, {"userId", second.id}, {"status", "suspended"}});
      }
      const std::string name = "made" + std::to_string(trial) + "x" + std::to_string(i);
      return change(second, {{"operation", "users.create"}, {"username", name}, {"role", "global_admin"}});
    });
    ASSERT_EQ(statuses[kCreates], 200u) << "trial " << trial;
    const std::string suspended_at = query_rows(database,
                                                "SELECT MAX(created_at) FROM audit_log WHERE action = "
                                                "'users.set-status.suspended' AND resource_id = $1",
                                                {second.id})[0]
                                         .text(0);
    EXPECT_EQ(query_rows(database,
                         "SELECT COUNT(*) FROM audit_log WHERE action = 'users.create' AND actor_id = $1 AND "
                         "created_at > $2",
                         {second.id, suspended_at})[0]
                  .integer(0),
              0)
        << "trial " << trial;
    const auto created = static_cast<std::int64_t>(std::ranges::count(statuses, 200u)) - 1;
    EXPECT_EQ(query_rows(database, "SELECT COUNT(*) FROM accounts WHERE email LIKE $1",
                         {"made" + std::to_string(trial) + "x%"})[0]
                  .integer(0),
              created)
        << "an account for each create answered 200, and only for those";
    ASSERT_EQ(change(first, {{"operation", "users.set-status"}, {"userId", second.id}, {"status", "active"}}), 200u);
  }
}

// On PostgreSQL, where writers do not queue behind one another by themselves: creates held up
// at their inserts by another session that inserted the same names first, a suspension that
// commits meanwhile, and then that session rolls back and lets the creates go on. Each create
// read its caller, still active, before the suspension; none may commit after it.
TEST(CallerChangesOnPostgreSQL, CreatesHeldUpWhileTheirCallerIsSuspendedDoNotCommit) {
  ServedProgram served(Backend::postgresql, {"--database-timeout-seconds", "60"});
  const std::string second_password = served.add_account("second", "global_admin");
  const SignedIn first = sign_in(served, "admin", served.admin_password);
  const SignedIn second = sign_in(served, "second", second_password);
  Database& database = served.database();
  const auto change = [&](const SignedIn& by, const nlohmann::json& arguments) {
    return served.send_from("127.0.0.1", served.api_request("/functions/v1/admin-platform", arguments, by.token))
        .result_int();
  };
  const auto name = [](std::size_t i) { return "held" + std::to_string(i); };

  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    const auto kept = database.transact([&](SqlSession& s) -> Done {
      for (std::size_t i = 0; i < kCreates; ++i) {
        auto made = create_account(s, name(i), "user", *new_temporary_password(PasswordCost::minimum()), 0);
        if (!made) return std::unexpected(made.error());
      }
      held.set_value();
      release.get_future().wait();
      return std::unexpected(refusal(409, "rolled back"));
    });
    EXPECT_FALSE(kept.has_value());
  });
  held.get_future().wait();
  std::vector<std::future<unsigned>> creates;
  for (std::size_t i = 0; i < kCreates; ++i) {
    creates.push_back(std::async(std::launch::async, [&, i] {
      return change(second, {{"operation", "users.create"}, {"username", name(i)}, {"role", "global_admin"}});
    }));
  }
  ASSERT_TRUE(eventually([&] { return sessions_waiting_for_locks(database) == static_cast<std::int64_t>(kCreates); }));
  EXPECT_EQ(change(first, {{"operation", "users.set-status"}, {"userId", second.id}, {"status", "suspended"}}), 200u);
  release.set_value();
  holder.join();
  for (auto& create : creates) EXPECT_EQ(create.get(), 403u);
  EXPECT_EQ(query_rows(database, "SELECT COUNT(*) FROM accounts WHERE email LIKE 'held%'")[0].integer(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, CallerChanges, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace snapveil::service::testing
