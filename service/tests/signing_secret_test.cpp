// Nodes of one database and their signing secret: a node started with another secret than the
// database was set up with does not start, and a database set up before it kept the secret's
// fingerprint keeps the first one a node serves it with. A node refuses a database that init
// never set up; a folder that init wrote serves, whatever gave the secret; anon-key needs only
// the secret.

#include <cstdlib>
#include <fstream>
#include <regex>

#include "auth/jwt.h"
#include "served_program.h"
#include "store/migrations.h"

namespace snapveil::service::testing {
namespace {

/** `serve` on a free port with the arguments. */
std::vector<std::string> serve_arguments(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"serve", "--port", "0"});
  return arguments;
}

constexpr const char* kAnotherSecret = "This database was set up with another signing secret.";

/** Whether the node refused to start with the message; a node that started is stopped. */
bool refuses_to_start(const std::vector<std::string>& arguments, const std::string& message = kAnotherSecret) {
  ChildProcess node(serve_arguments(arguments), true);
  const std::string first = node.line();
  const bool refused = first.starts_with(message);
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

/** Sets a variable of this process's environment, and so of the programs it starts, for its lifetime. */
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnvironment() { unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
};

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_P(SigningSecretCheck, InitWithTheSecretInTheEnvironmentWritesAFolderThatServesWithIt) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  const std::string secret(40, 'e');
  std::vector<std::string> init = {"init", "--data-dir", dir.string()};
  if (GetParam() == Backend::postgresql) init.insert(init.end(), {"--database", fresh_postgres_database()});
  std::string initialised;
  {
    const ScopedEnvironment environment("SNAPVEIL_SIGNING_SECRET", secret);
    auto [code, out] = run_service(init);
    ASSERT_EQ(code, 0) << out;
    initialised = out;
  }
  std::smatch password;
  ASSERT_TRUE(std::regex_search(initialised, password, std::regex("One-time temporary password: (\\S+)")));

  Node node({"--data-dir", dir.string()});
  ASSERT_NE(node.port, 0) << "the folder's secret is the one the database was set up with";
  const std::string key = first_line(run_service({"anon-key", "--data-dir", dir.string()}).second);
  const auto signed_in = Client(node.port).send(
      client_request(key, "/auth/v1/token?grant_type=password", {{"email", "admin"}, {"password", password[1].str()}}));
  EXPECT_EQ(signed_in.result_int(), 200u) << signed_in.body();
}

INSTANTIATE_TEST_SUITE_P(Backends, SigningSecretCheck, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

TEST(SigningSecretCommands, AnonKeyNeedsOnlyTheSecret) {
  TempFolder folder;
  const std::string secret(48, 'k');
  const auto file = folder.path() / "secret";
  std::ofstream(file) << secret << "\n";
  const auto valid = [&](const std::pair<int, std::string>& made) {
    EXPECT_EQ(made.first, 0) << made.second;
    return verify_jwt(first_line(made.second), secret, 1'800'000'000).has_value();
  };
  EXPECT_TRUE(valid(run_service({"anon-key", "--signing-secret-file", file.string()})));
  {
    const ScopedEnvironment environment("SNAPVEIL_SIGNING_SECRET", secret);
    EXPECT_TRUE(valid(run_service({"anon-key"})));
  }
  const auto [code, out] = run_service({"anon-key"}, true);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out,
            "The option --data-dir is required, or the signing secret in SNAPVEIL_SIGNING_SECRET or "
            "--signing-secret-file.\n");
}

// Nodes started on an empty database before init: they refuse it and say to run init, having
// written nothing, and init then sets it up, even where a node of an earlier release kept its
// own secret there.
TEST(DatabaseSetUpOnPostgreSQL, ANodeRefusesADatabaseThatInitNeverSetUp) {
  TempFolder folder;
  const std::string address = fresh_postgres_database();
  const auto other = folder.path() / "other-secret";
  std::ofstream(other) << std::string(48, 'o') << "\n";
  EXPECT_TRUE(refuses_to_start({"--database", address, "--signing-secret-file", other.string()},
                               "This database has not been set up: run init first"));
  const auto [created, created_out] = run_service({"create-account", "--database", address, "--username", "carol"});
  EXPECT_EQ(created, 1) << created_out;
  auto database = open_postgres_database(address);
  ASSERT_TRUE(database.has_value());
  EXPECT_EQ(query_rows(**database, "SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'")[0].integer(0), 0)
      << "the refusals wrote nothing";

  // What a node of an earlier release left: the schema, and the fingerprint of its secret.
  ASSERT_TRUE(migrate(**database, system_clock()).has_value());
  query_rows(**database, "INSERT INTO signing_secret (singleton, fingerprint, recorded_at) VALUES (1, $1, $2)",
             {std::string("of a node that served it before init"), std::string("2026-01-01T00:00:00Z")});
  const auto dir = folder.path() / "service";
  const auto [code, out] = run_service({"init", "--data-dir", dir.string(), "--database", address}, true);
  ASSERT_EQ(code, 0) << out;
  Node node({"--data-dir", dir.string()});
  EXPECT_NE(node.port, 0);
  EXPECT_TRUE(refuses_to_start({"--database", address, "--signing-secret-file", other.string()}));
}

}  // namespace
}  // namespace snapveil::service::testing
