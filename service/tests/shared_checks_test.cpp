// Sign-ins of one account from one address with the same password share one check: the first
// asks the brakes and checks, the other takes its answer. Taken step by step on this thread, on
// both back ends, with the first ending before it has an answer, after it has one without
// writing it (its write missed its limit), or after writing it.

#include "served_program.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

using SignInSteps = Steps<Result<nlohmann::ordered_json>>;

enum class LeaderEnds { before_its_answer, without_writing_it, after_writing_it };

struct SharingCase {
  const char* name;
  bool right_password;
  LeaderEnds leader;
  unsigned status;        // the other attempt's answer
  std::int64_t failures;  // the checks kept as failures
};

class SharedChecks : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    leases.emplace(*database, clock.clock(), ThrottleLimits{});
    context->check_leases = &*leases;
    context->shared_checks = &shared;
  }

  SignInSteps attempt(const Member& member, const std::string& password) {
    return sign_in_with_password(*context, member.account.email, password, origin);
  }
  /** Takes the next step. */
  static void step(SignInSteps& steps) {
    auto next = std::move(steps.following());
    steps = next.run();
  }
  /** Takes the steps up to the password's check: the brakes, after which its check counts in flight. */
  static void ask_brakes(SignInSteps& steps) {
    while (!steps.done() && steps.following().place != StepPlace::password_work) step(steps);
  }
  /** The checks whose rows match. */
  std::int64_t checks(const std::string& where, const SqlParams& params = {}) {
    return query_rows(*database, "SELECT COUNT(DISTINCT check_id) FROM sign_in_checks WHERE " + where, params)[0]
        .integer(0);
  }

  std::optional<CheckLeases> leases;
  SharedPasswordChecks shared;
};

TEST_P(SharedChecks, AWrongPasswordCountsOnceWhateverTheCheckingAttemptDoes) {
  const SharingCase cases[] = {
      {"the other writes the failure", false, LeaderEnds::without_writing_it, 400, 1},
      {"the failure counts once", false, LeaderEnds::after_writing_it, 400, 1},
      {"the other checks for itself", false, LeaderEnds::before_its_answer, 400, 1},
      {"the other signs in", true, LeaderEnds::without_writing_it, 200, 0},
      {"both sign in", true, LeaderEnds::after_writing_it, 200, 0},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.name);
    const Member member = add_account(std::string("guessed-") + std::to_string(&one - cases), "user", false);
    const std::string password = one.right_password ? member.password : "a wrong guess";

    std::optional<SignInSteps> leader = attempt(member, password);
    ask_brakes(*leader);
    ASSERT_FALSE(leader->done());
    if (one.leader != LeaderEnds::before_its_answer) step(*leader);  // the check: its answer is shared
    SignInSteps other = attempt(member, password);
    if (one.leader == LeaderEnds::after_writing_it) {
      EXPECT_EQ(status_of(complete(std::move(*leader), pause)), one.status);
    }
    leader.reset();
    EXPECT_EQ(status_of(complete(std::move(other), pause)), one.status);
    EXPECT_EQ(checks("throttle_key = $1 AND failed_at IS NOT NULL", {"account:" + member.account.email}), one.failures);
    EXPECT_TRUE(eventually([&] { return checks("failed_at IS NULL") == 0; })) << "no check is left in flight";
  }
}

SERVICE_TEST_BACKENDS(SharedChecks);

}  // namespace
}  // namespace snapveil::service::testing
