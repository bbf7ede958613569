// Which client a request stands for behind a trusted load balancer, tried against the
// program: the entry the balancer added to X-Forwarded-For, however many lines the client
// sent itself and however the balancer writes the address, and the balancer known by its
// address on a dual-stack socket too.

#include <deque>
#include <functional>

#include "served_program.h"

namespace snapveil::service::testing {
namespace {

constexpr const char* kBalancer = "127.0.6.9";

/** Wrong guess number `guess` at the account, which the balancer forwards with these
 *  X-Forwarded-For lines. Each guess is another password, as a guesser's are: the same
 *  password sent at once from one client is checked once. */
unsigned forwarded_guess(const ServedProgram& served, std::size_t guess,
                         const std::vector<std::string>& forwarded_lines) {
  auto request = served.api_request("/auth/v1/token?grant_type=password",
                                    {{"email", "target"}, {"password", "wrong guess " + std::to_string(guess)}});
  for (const auto& line : forwarded_lines) request.insert("x-forwarded-for", line);
  return served.send_from(kBalancer, request).result_int();
}

std::size_t count_of(const std::vector<unsigned>& statuses, unsigned status) {
  return static_cast<std::size_t>(std::ranges::count(statuses, status));
}

TEST(ClientAddresses, AClientsOwnForwardedForLinesDoNotChooseItsAddress) {
  ServedProgram served(Backend::sqlite, {"--trusted-proxy", kBalancer});
  served.add_account("target");
  // Each guess names an address of its own in a line before the one the balancer appends.
  const auto statuses = all_at_once(20, [&](std::size_t i) {
    return forwarded_guess(served, i, {"198.51.100." + std::to_string(i + 1), "203.0.113.7"});
  });
  // One client's brake checks three at once and then one at a time after waits of a second
  // and more, so how many of the 20 are checked depends on how long they take to arrive; it
  // never checks more than ten failures, however slowly they come.
  EXPECT_GE(count_of(statuses, 400), 3u);
  EXPECT_LE(count_of(statuses, 400), 10u) << "the guesses meet one client's brake";
  EXPECT_EQ(count_of(statuses, 400) + count_of(statuses, 429), 20u);
}

// Balancers that write the client as address and port give each of its connections a new
// port: the client is its address however it is written, and an entry that is still no
// address is the balancer's own, never a client of its own.
TEST(ClientAddresses, AForwardedEntryWithAPortBracketsOrAZoneIsItsAddress) {
  ServedProgram served(Backend::sqlite, {"--trusted-proxy", kBalancer});
  served.add_account("target");
  const std::pair<const char*, std::function<std::string(std::size_t)>> writings[] = {
      {"IPv4 with a port", [](std::size_t i) { return "203.0.113.7:" + std::to_string(40001 + i); }},
      {"IPv6 in brackets with a port", [](std::size_t i) { return "[2001:db8::7]:" + std::to_string(40001 + i); }},
      {"IPv6 with a zone", [](std::size_t i) { return "fe80::7%eth" + std::to_string(i); }},
      {"no address", [](std::size_t i) { return "client-" + std::to_string(i) + ":80"; }},
  };
  for (const auto& [writing, entry] : writings) {
    const auto statuses = all_at_once(20, [&](std::size_t i) { return forwarded_guess(served, i, {entry(i)}); });
    EXPECT_GE(count_of(statuses, 400), 3u) << writing;
    EXPECT_LE(count_of(statuses, 400), 10u) << writing << ": the guesses meet one client's brake";
    EXPECT_EQ(count_of(statuses, 400) + count_of(statuses, 429), 20u) << writing;
  }
}

TEST(ClientAddresses, AnIPv4BalancerIsTrustedOnADualStackSocket) {
  ServedProgram served(Backend::sqlite, {"--listen", "::", "--trusted-proxy", kBalancer});
  served.add_account("target");
  // Two clients behind the balancer, three guesses each: each client has a brake of its own.
  const auto statuses =
      all_at_once(6, [&](std::size_t i) { return forwarded_guess(served, i, {"203.0.113." + std::to_string(i % 2)}); });
  EXPECT_EQ(count_of(statuses, 400), 6u);

  // The balancer carries many clients: more connections than one client's share.
  std::deque<Client> held;
  for (int i = 0; i < 80; ++i) held.emplace_back(served.port, kBalancer);
  auto health = served.api_request("/auth/v1/health", nlohmann::json::object());
  health.method(http::verb::get);
  EXPECT_EQ(held.back().send(health).result_int(), 200u);
}

}  // namespace
}  // namespace snapveil::service::testing
