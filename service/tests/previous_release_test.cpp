// Nodes of the release before and of this one on one PostgreSQL database, as while nodes are
// replaced one at a time: both serve sign-in, refresh and client-config, whichever of them set
// up the database and started first, and a session begun on one goes on at the other.

#include <regex>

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

INSTANTIATE_TEST_SUITE_P(StartOrders, NodesOfThePreviousRelease, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PreviousReleaseFirst" : "ThisReleaseFirst";
                         });

}  // namespace
}  // namespace snapveil::service::testing
