// Nodes of one database and their signing secret: a node started with another secret than the
// database was set up with does not start, and a database set up before it kept the secret's
// fingerprint keeps the first one a node serves it with.

#include <fstream>
#include <regex>

#include "served_program.h"

namespace snapveil::service::testing {
namespace {

/** `serve` on a free port with the arguments. */
std::vector<std::string> serve_arguments(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"serve", "--port", "0"});
  return arguments;
}

/** Whether the node refused to start for its secret; a node that started is stopped. */
bool refuses_to_start(const std::vector<std::string>& arguments) {
  ChildProcess node(serve_arguments(arguments), true);
  const std::string first = node.line();
  const bool refused = first.starts_with("This database was set up with another signing secret.");
  // A node that started printed where it listens instead.
  if (!refused) node.signal(SIGTERM);
  EXPECT_EQ(node.wait(), refused ? 1 : 0) << first;
  return refused;
}

class SigningSecretCheck : public ::testing::TestWithParam<Backend> {};

TEST_P(SigningSecretCheck, ANodeWithAnotherSecretRefusesToStartAndAnOlderDatabaseKeepsTheFirstItMeets) {
  ServedProgram served(GetParam(), {});
  ASSERT_NE(served.port, 0);
  const std::string dir = served.dir().string();
  const auto other = served.dir().parent_path() / "other-secret";
  std::ofstream(other) << std::string(48, 'o') << "\n";
  EXPECT_TRUE(refuses_to_start({"--data-dir", dir, "--signing-secret-file", other.string()}));

  if (GetParam() == Backend::postgresql) {
    // Another node needs no folder of its own: the database and the secret are enough.
    ChildProcess second(serve_arguments({"--database", served.database_address(), "--signing-secret-file",
                                         (served.dir() / "signing-secret").string()}));
    std::smatch port;
    const std::string ready = second.line();
    ASSERT_TRUE(std::regex_match(ready, port, std::regex(R"(Listening on http://\S+:(\d+))"))) << ready;
    const auto signed_in = Client(static_cast<std::uint16_t>(std::stoi(port[1].str())))
                               .send(served.api_request("/auth/v1/token?grant_type=password",
                                                        {{"email", "admin"}, {"password", served.admin_password}}));
    EXPECT_EQ(signed_in.result_int(), 200u) << signed_in.body();
  }

  // A database set up before the fingerprint was kept takes the secret of the first node that serves it.
  query_rows(served.database(), "DELETE FROM signing_secret");
  served.serve({"--signing-secret-file", other.string()});
  EXPECT_NE(served.port, 0);
  served.kill();
  EXPECT_TRUE(refuses_to_start({"--data-dir", dir})) << "the folder's own secret is now the other one";
}

INSTANTIATE_TEST_SUITE_P(Backends, SigningSecretCheck, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace snapveil::service::testing
