// A caller changed while its calls are under way, tried against the program as it was
// found: a global admin's creates in flight while another global admin suspends it, all
// sent together. No change of the suspended admin may commit after its suspension.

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
  ServedProgram served(GetParam(), {});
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

INSTANTIATE_TEST_SUITE_P(Backends, CallerChanges, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace snapveil::service::testing
