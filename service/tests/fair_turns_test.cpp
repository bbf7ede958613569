// Who waits for whom: one address sends as much as one address may, and another user at another
// address is served meanwhile without waiting for that address's work. Real sockets, the
// program's own password cost, both back ends.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "accounts/sign_in_throttle.h"
#include "outside_lock.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

constexpr const char* kFloodAddress = "127.0.10.1";
constexpr const char* kOtherAddress = "127.0.20.1";
// The connections or addresses a flood sends on: as many as make half of them plainly more than
// the flood's sign-ins that the places of the password work (one for each processor and one more)
// finish while another user's is under way, 64 at least (what one address may hold by default).
// A flood from one address holds that many keep-alive connections: its node lets it.
const std::size_t kFloodSize =
    std::min<std::size_t>(250, std::max(64u, 12 * (std::thread::hardware_concurrency() + 1)));

/** Requests from one address on every connection the node lets it hold, each sent again as soon as
 *  it is answered, until the flood is stopped. */
class Flood {
 public:
  Flood(const ServedProgram& served, std::function<HttpRequest(std::size_t)> request) {
    for (std::size_t i = 0; i < kFloodSize; ++i) {
      threads_.emplace_back([this, &served, request, i] {
        try {
          Client client(served.port, kFloodAddress);
          while (!stop_) {
            if (client.send(request(i)).result_int() == 200) ++served_;
          }
        } catch (const std::exception&) {
          // A connection the node would not let the address hold.
        }
      });
    }
  }
  ~Flood() { stop(); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  /** The flood's requests served so far (answered 200). */
  std::size_t served() const { return served_; }

  void stop() {
    stop_ = true;
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<std::size_t> served_ = 0;
  std::vector<std::thread> threads_;
};

class FairTurns : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // Two database places, of which the flood holds one: the other user's database work then
    // waits for at most one of the flood's. With a place for each of many processors, each of
    // its steps on SQLite waits for the write of every place the flood holds, one after another,
    // and on a busy machine the flood's sign-ins answered meanwhile outnumbered those that a
    // request in line behind the flood's would wait for.
    served.emplace(GetParam(), std::vector<std::string>{"--database-connections", "2", "--connections-per-address",
                                                        std::to_string(kFloodSize)});
    ASSERT_NE(served->port, 0);
    other_password = served->add_account("other", "user", PasswordCost::interactive());
    // The other user signed in from its address before: the brakes know it there.
    ASSERT_EQ(served->sign_in(kOtherAddress, "other", other_password).result_int(), 200u);
  }

  /** Signs the accounts in, each on its connections in turn, with their right passwords. */
  Flood sign_in_flood(const std::vector<std::string>& names, const std::vector<std::string>& passwords) {
    return Flood(*served, [this, names, passwords](std::size_t i) {
      const std::size_t account = i % names.size();
      return served->api_request("/auth/v1/token?grant_type=password",
                                 {{"email", names[account]}, {"password", passwords[account]}});
    });
  }

  /** The other user signs in and reads its client configuration, a few times over: each answers
   *  200, and while each was under way fewer of the flood's requests were served than half its
   *  connections, where a request in line behind the flood's waits for nearly all of them. A
   *  flood of one account's sign-ins shares each check among all its requests, which are then
   *  answered together: there only the client configuration is counted. */
  void expect_the_other_user_served(const Flood& flood, bool sign_ins_counted = true) {
    for (int round = 0; round < 4; ++round) {
      std::size_t before = flood.served();
      const auto signed_in = served->sign_in(kOtherAddress, "other", other_password);
      ASSERT_EQ(signed_in.result_int(), 200u) << "round " << round << ": " << signed_in.body();
      if (sign_ins_counted) {
        EXPECT_LT(flood.served() - before, kFloodSize / 2) << "round " << round << ": sign-in";
      }
      const auto token = nlohmann::json::parse(signed_in.body()).value("access_token", "");
      before = flood.served();
      const auto config = served->send_from(
          kOtherAddress, served->api_request("/functions/v1/client-config", nlohmann::json::object(), token));
      EXPECT_EQ(config.result_int(), 200u) << "round " << round << ": " << config.body();
      EXPECT_LT(flood.served() - before, kFloodSize / 2) << "round " << round << ": client-config";
    }
  }

  std::optional<ServedProgram> served;
  std::string other_password;
};

TEST_P(FairTurns, OneAddressSigningItsAccountInOnEveryConnectionLeavesAnotherUserServed) {
  const std::string password = served->add_account("flood", "user", PasswordCost::interactive());
  Flood flood = sign_in_flood({"flood"}, {password});
  ASSERT_TRUE(eventually([&] { return flood.served() >= kFloodSize / 4; })) << "the flood is under way";
  expect_the_other_user_served(flood, false);
}

TEST_P(FairTurns, OneAddressSigningManyAccountsInLeavesAnotherUserServed) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kFloodSize; ++i) names.push_back("flood" + std::to_string(i));
  std::vector<std::string> passwords(kFloodSize);
  all_at_once(8, [&](std::size_t worker) {
    for (std::size_t i = worker; i < kFloodSize; i += 8) {
      passwords[i] = served->add_account(names[i], "user", PasswordCost::interactive());
    }
    return true;
  });
  Flood flood = sign_in_flood(names, passwords);
  ASSERT_TRUE(eventually([&] { return flood.served() >= kFloodSize / 4; })) << "the flood is under way";
  expect_the_other_user_served(flood);
}

// Checks in flight on another node, which renews their leases, keep the flood's sign-ins
// waiting for their answers: the waits hold no turn. The checks are begun here and never
// finished, and count for longer than the test takes on any machine, so that the flood's
// sign-ins wait all along.
TEST_P(FairTurns, SignInsWaitingForUnfinishedChecksLeaveAnotherUserServed) {
  const std::string password = served->add_account("flood", "user", PasswordCost::interactive());
  const auto account = query_rows(served->database(), "SELECT id FROM accounts WHERE email = 'flood@snapveil.invalid'");
  ASSERT_EQ(account.size(), 1u);
  const SignInAttempt attempt{"flood@snapveil.invalid", kFloodAddress, account[0].text(0)};
  const ThrottleLimits outlasting_the_test{.check_lease_seconds = 3600};
  for (std::int64_t i = 0; i < outlasting_the_test.free_failures; ++i) {
    PasswordCheck check{"unfinished-" + std::to_string(i), {}};
    auto begun = served->database().transact_value<BrakeDecision>([&](SqlSession& session) {
      return begin_password_check(session, attempt, check, seconds_of(system_clock()()), outlasting_the_test);
    });
    ASSERT_EQ(begun, BrakeDecision::check);
  }
  Flood flood = sign_in_flood({"flood"}, {password});
  expect_the_other_user_served(flood);
  // The flood's sign-ins wait until the node's limit: it ends them at once.
  served->kill();
  flood.stop();
  EXPECT_EQ(flood.served(), 0u) << "the flood's sign-ins still wait for the unfinished checks";
}

INSTANTIATE_TEST_SUITE_P(Backends, FairTurns, ::testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

using FloodFromManyAddresses = ::testing::TestWithParam<Backend>;

/** Many addresses, one connection each, each sending its next request as soon as the last was
 *  answered, until the flood is stopped; counts the answers of the given status. */
class FloodFromAddresses {
 public:
  /** `request(i, n)`: the n-th request of the i-th address. */
  FloodFromAddresses(const ServedProgram& served, const std::vector<std::string>& addresses, unsigned counted,
                     std::function<HttpRequest(std::size_t, std::size_t)> request) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      threads_.emplace_back([this, &served, from = addresses[i], counted, request, i] {
        for (std::size_t n = 0; !stop_;) {
          try {
            Client client(served.port, from);
            for (; !stop_; ++n) {
              if (client.send(request(i, n)).result_int() == counted) ++counted_;
            }
          } catch (const std::exception&) {
            // A connection the node closed: the address sends on a new one.
          }
        }
      });
    }
  }
  ~FloodFromAddresses() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }
  FloodFromAddresses(const FloodFromAddresses&) = delete;
  FloodFromAddresses& operator=(const FloodFromAddresses&) = delete;

  std::size_t counted() const { return counted_; }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<std::size_t> counted_ = 0;
  std::vector<std::thread> threads_;
};

/** The addresses of a flood from many. */
std::vector<std::string> flood_addresses(int network) {
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < kFloodSize; ++i)
    addresses.push_back("127.0." + std::to_string(network) + "." + std::to_string(i + 1));
  return addresses;
}

/** The owner signs in at the address it signed in from before, a few times over: each answers
 *  200, and while each was under way the flood had fewer of its requests answered than half its
 *  addresses, where a sign-in that waits for a share of each address waits for nearly all. */
void expect_the_owner_ahead(const ServedProgram& served, const std::string& password, const FloodFromAddresses& flood,
                            std::size_t addresses) {
  for (int round = 0; round < 4; ++round) {
    const std::size_t before = flood.counted();
    const auto signed_in = served.sign_in(kOtherAddress, "owner", password);
    EXPECT_EQ(signed_in.result_int(), 200u) << "round " << round << ": " << signed_in.body();
    EXPECT_LT(flood.counted() - before, addresses / 2) << "round " << round;
  }
}

/** The options of a node under a flood from many addresses: a database limit that no loaded
 *  machine reaches, for what counts is whom the owner waits for; and two database places, of
 *  which the owner, who holds none, gets the next that frees. With a place for each of many
 *  processors, each of the owner's steps on SQLite waited for the write of every place the flood
 *  held, one after another: on 8 busy processors the owner's first sign-in had 25 to 45 of 108
 *  addresses answered meanwhile (17 to 21 with two places), against a limit of 54. */
const std::vector<std::string> kFloodedNode = {"--database-timeout-seconds", "60", "--database-connections", "2"};

// Wrong passwords at made-up names: every check takes a share of the password work. The owner,
// at the address it signed in from before, goes ahead of all of them.
TEST_P(FloodFromManyAddresses, TheOwnerAtAKnownAddressGoesAheadOfTheFlood) {
  ServedProgram served(GetParam(), kFloodedNode);
  const std::string password = served.add_account("owner", "user", PasswordCost::interactive());
  ASSERT_EQ(served.sign_in(kOtherAddress, "owner", password).result_int(), 200u);

  const auto addresses = flood_addresses(30);
  // A wrong password, checked: a refusal of the brakes takes no password work.
  FloodFromAddresses flood(served, addresses, 400, [&](std::size_t i, std::size_t n) {
    const std::string name = "nobody-" + std::to_string(i) + "-" + std::to_string(n);
    return served.api_request("/auth/v1/token?grant_type=password", {{"email", name}, {"password", "a guess"}});
  });
  ASSERT_TRUE(eventually([&] { return flood.counted() >= addresses.size(); })) << "the flood is under way";
  expect_the_owner_ahead(served, password, flood, addresses.size());
}

// One account's right password, which no brake counts, from many addresses, each of which it
// signed in from before: every one of these sign-ins goes ahead as the owner's does, and the
// owner waits for a place to free, not for a share of each of the account's addresses.
TEST_P(FloodFromManyAddresses, TheOwnerAtAKnownAddressGoesAheadOfAnotherAccountsKnownAddresses) {
  ServedProgram served(GetParam(), kFloodedNode);
  const std::string password = served.add_account("owner", "user", PasswordCost::interactive());
  ASSERT_EQ(served.sign_in(kOtherAddress, "owner", password).result_int(), 200u);
  const std::string flood_password = served.add_account("flood", "user", PasswordCost::interactive());
  const auto addresses = flood_addresses(40);
  for (const unsigned status : all_at_once(addresses.size(), [&](std::size_t i) {
         return served.sign_in(addresses[i], "flood", flood_password).result_int();
       })) {
    ASSERT_EQ(status, 200u) << "the account signs in once from each address";
  }

  const auto sign_in =
      served.api_request("/auth/v1/token?grant_type=password", {{"email", "flood"}, {"password", flood_password}});
  FloodFromAddresses flood(served, addresses, 200, [&](std::size_t, std::size_t) { return sign_in; });
  ASSERT_TRUE(eventually([&] { return flood.counted() >= addresses.size(); })) << "the flood is under way";
  expect_the_owner_ahead(served, password, flood, addresses.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, FloodFromManyAddresses, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

// Behind a trusted proxy one client may hold any number of connections: what it sends beyond the
// line a client may have waiting is refused at once.
TEST(FairTurnsBehindAProxy, AClientWhoseLineIsFullGets429WithRetryAfter) {
  ServedProgram served(Backend::sqlite, {"--trusted-proxy", "127.0.0.1", "--database-connections", "1",
                                         "--connections-per-address", "2", "--database-timeout-seconds", "30"});
  ASSERT_NE(served.port, 0);
  const auto attempt = [&] {
    auto request =
        served.api_request("/auth/v1/token?grant_type=password", {{"email", "nobody"}, {"password", "a guess"}});
    request.set("x-forwarded-for", "203.0.113.7");
    return served.send_from("127.0.0.1", request);
  };
  // Another process holds the database's write lock: the client's first attempt holds the one
  // turn until it is let go, two more wait in its line, and the rest are refused. The attempts
  // are sent once the lock is held, which a write of the node's own may delay a moment.
  const std::string database = (served.dir() / "accounts.sqlite3").string();
  OutsideLock writer(Backend::sqlite, database);
  ASSERT_TRUE(eventually([&] {
    return std::system(("sqlite3 '" + database + "' 'BEGIN IMMEDIATE;' >/dev/null 2>&1").c_str()) != 0;
  })) << "the write lock is held";
  std::vector<HttpResponse> answers(6);
  std::atomic<int> refused = 0;
  std::vector<std::thread> attempts;
  for (auto& answer : answers) {
    attempts.emplace_back([&] {
      answer = attempt();
      if (answer.result_int() == 429) ++refused;
    });
  }
  EXPECT_TRUE(eventually([&] { return refused == 3; }));
  writer.release();
  for (auto& thread : attempts) thread.join();
  EXPECT_EQ(refused, 3);
  for (const auto& answer : answers) {
    if (answer.result_int() != 429) {
      EXPECT_EQ(answer.result_int(), 400u) << answer.body();
      continue;
    }
    EXPECT_EQ(answer[http::field::retry_after], "1");
    EXPECT_EQ(nlohmann::json::parse(answer.body()).value("msg", ""),
              "Too many requests at once. Please wait a moment and try again.");
  }
}

}  // namespace
}  // namespace snapveil::service::testing
