// The sign-in brakes of the program, tried as an attacker and an owner meet them: real
// connections from several loopback addresses, guesses sent together, on both back ends.

#include <atomic>
#include <cstdlib>

#include "served_program.h"

namespace snapveil::service::testing {
namespace {

using SignInBrakes = ::testing::TestWithParam<Backend>;

std::size_t count_of(const std::vector<unsigned>& statuses, unsigned status) {
  return static_cast<std::size_t>(std::ranges::count(statuses, status));
}

std::string address(int network, std::size_t host) {
  return "127.0." + std::to_string(network) + "." + std::to_string(host);
}

TEST_P(SignInBrakes, GuessesFromManyAddressesLeaveTheOwnerServedWhereItSignsIn) {
  ServedProgram served(GetParam(), {});
  const std::string password = served.add_account("owner");
  const std::string home = address(3, 1);
  ASSERT_EQ(served.sign_in(home, "owner", password).result_int(), 200u);

  // 40 addresses guess three times each, all at once: more than the account's cap of checks.
  const auto statuses = all_at_once(120, [&](std::size_t i) {
    return served.sign_in(address(4, 1 + i % 40), "owner", "a wrong guess").result_int();
  });
  EXPECT_EQ(count_of(statuses, 400), 100u) << "the password is checked 100 times at most";
  EXPECT_EQ(count_of(statuses, 429), 20u);

  EXPECT_EQ(served.sign_in(home, "owner", password).result_int(), 200u) << "the owner where it signed in before";
  const auto refused = served.sign_in(address(5, 1), "owner", password);
  EXPECT_EQ(refused.result_int(), 429u) << "a first sign-in from another address is refused while the guessing goes on";
  // Until the first guesses leave the window: minutes, said in the message and in Retry-After.
  const std::string retry_after(refused[http::field::retry_after]);
  ASSERT_FALSE(retry_after.empty());
  const std::int64_t wait = std::stoll(retry_after);
  EXPECT_GT(wait, 60);
  EXPECT_LE(wait, 900);
  const std::string minutes = std::to_string((wait + 59) / 60);
  EXPECT_EQ(nlohmann::json::parse(refused.body())["msg"],
            "Too many sign-in attempts. Please try again in " + minutes + " minutes.");
}

TEST_P(SignInBrakes, GuessesAtOtherAccountsFromASharedAddressLeaveANewcomerThereServed) {
  ServedProgram served(GetParam(), {});
  const std::string password = served.add_account("newcomer");
  for (int i = 0; i < 20; ++i) served.add_account("other" + std::to_string(i));
  const std::string shared = address(6, 1);
  // More wrong guesses at other accounts than one address may make across accounts without a wait.
  all_at_once(20, [&](std::size_t i) {
    return served.sign_in(shared, "other" + std::to_string(i), "a wrong guess").result_int();
  });
  EXPECT_EQ(served.sign_in(shared, "newcomer", password).result_int(), 200u);
  EXPECT_EQ(served.sign_in(shared, "other0", "another guess").result_int(), 429u)
      << "the address guesses no account twice";
  EXPECT_EQ(served.sign_in(address(6, 2), "other0", "another guess").result_int(), 400u);
}

TEST_P(SignInBrakes, OneGuessAtEachOfManyAccountsFromOneAddressIsCapped) {
  ServedProgram served(GetParam(), {});
  for (int i = 0; i < 48; ++i) served.add_account("sprayed" + std::to_string(i));
  const auto statuses = all_at_once(48, [&](std::size_t i) {
    return served.sign_in(address(9, 1), "sprayed" + std::to_string(i), "a common password").result_int();
  });
  EXPECT_EQ(count_of(statuses, 400), 40u) << "the address's refusal across accounts";
  EXPECT_EQ(count_of(statuses, 429), 8u);
}

// With password hashes as costly as the program's own, so that the checks overlap.
TEST_P(SignInBrakes, SimultaneousRightPasswordsAllSignIn) {
  ServedProgram served(GetParam(), {});
  const std::string password = served.add_account("busy", "user", PasswordCost::interactive());
  const auto statuses =
      all_at_once(8, [&](std::size_t) { return served.sign_in(address(7, 1), "busy", password).result_int(); });
  EXPECT_EQ(count_of(statuses, 200), statuses.size());
}

// Right passwords from one address, two at a time, while the database restarts (PostgreSQL)
// or the node is killed and another one started (SQLite): checks under way then get no
// answer. None of them may count afterwards.
TEST_P(SignInBrakes, ChecksThatGotNoAnswerStopCounting) {
  ServedProgram served(GetParam(), {});
  const std::string password = served.add_account("steady", "user", PasswordCost::interactive());
  for (int i = 0; i < 4; ++i) served.add_account("guessed" + std::to_string(i));
  const std::string from = address(8, 1);
  std::atomic<int> signed_in = 0;
  std::atomic<bool> stop = false;
  const auto stream_until = [&](int count) {
    signed_in = 0;
    stop = false;
    all_at_once(2, [&](std::size_t) {
      while (!stop) {
        if (served.sign_in(from, "steady", password).result_int() == 200 && ++signed_in >= count) stop = true;
      }
      return true;
    });
  };
  if (GetParam() == Backend::postgresql) {
    std::thread stream([&] { stream_until(8); });
    while (signed_in < 4) std::this_thread::yield();
    ASSERT_EQ(std::system(("'" SERVICE_TESTS_DIR "/restart-postgres.sh' '" + served.database_address() + "'").c_str()),
              0);
    stream.join();
  } else {
    std::thread stream([&] { stream_until(1'000'000); });
    while (signed_in < 4) std::this_thread::yield();
    served.kill();
    stop = true;
    stream.join();
    served.serve({});
    stream_until(4);
  }

  // The address may still make its free failures across accounts: three guesses at each of four.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(served.sign_in(from, "guessed" + std::to_string(i % 4), "a wrong guess").result_int(), 400u) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SignInBrakes, ::testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
}  // namespace snapveil::service::testing
