#pragma once
// A service on a fresh database of the test's back end, with a hand-moved clock and
// helpers to make accounts, sign them in and call functions.

#include <optional>
#include <thread>

#include "accounts/account_admin.h"
#include "auth/session_grants.h"
#include "functions/function_dispatch.h"
#include "test_backends.h"

namespace snapveil::service::testing {

struct Member {
  Account account;
  std::string password;
  std::string access_token;
  std::string refresh_token;

  std::string bearer() const { return "Bearer " + access_token; }
};

class ServiceTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    database = fresh_database(GetParam(), folder);
    ASSERT_TRUE(database);
    ServiceSettings settings{kTestSecret, PasswordCost::minimum(), 900, ThrottleLimits{}};
    context.emplace(ServiceContext{*database, settings, clock.clock()});
  }

  /** A new account with its temporary password, signed in unless told otherwise. */
  Member add_account(const std::string& name, const std::string& role = "user", bool signed_in = true) {
    auto created = database->transact_value<CreatedAccount>([&](SqlSession& s) {
      return create_account(s, name, role, *new_temporary_password(PasswordCost::minimum()), clock.clock()());
    });
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().message);
    Member member{created->account, created->temporary_password, "", ""};
    if (signed_in) sign_in_again(member);
    return member;
  }

  /** A password sign-in, its steps taken one after another on this thread. */
  Result<nlohmann::ordered_json> sign_in(std::string_view email, std::string_view password, const RequestOrigin& from) {
    return complete(sign_in_with_password(*context, email, password, from), pause);
  }
  Result<nlohmann::ordered_json> sign_in(std::string_view email, std::string_view password) {
    return sign_in(email, password, origin);
  }

  void sign_in_again(Member& member) {
    auto session = sign_in(member.account.email, member.password);
    ASSERT_TRUE(session.has_value()) << session.error().message;
    member.access_token = (*session)["access_token"];
    member.refresh_token = (*session)["refresh_token"];
  }

  Result<nlohmann::ordered_json> call(const std::string& authorization, std::string_view function,
                                      const nlohmann::json& body) {
    return complete(call_function(*context, function, authorization, body, origin), pause);
  }
  Result<nlohmann::ordered_json> call(const Member& member, std::string_view function, const nlohmann::json& body) {
    return call(member.bearer(), function, body);
  }

  /** The status of a call: 200 on success. */
  unsigned status_of(const Result<nlohmann::ordered_json>& result) { return result ? 200 : result.error().status; }

  TempFolder folder;
  ManualClock clock;
  /** The pauses between a sign-in's steps, as the server waits them. */
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds span) {
    std::this_thread::sleep_for(span);
  };
  std::unique_ptr<Database> database;
  std::optional<ServiceContext> context;
  RequestOrigin origin{"192.0.2.1", "test-correlation"};
};

#define SERVICE_TEST_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(Backend::sqlite, Backend::postgresql), backend_name)

}  // namespace snapveil::service::testing
