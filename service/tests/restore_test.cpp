// A database restored from a backup, made and restored as the README has it while the node's
// signing secret stays: a refresh token issued after the backup was never recorded by the
// restored database and is unknown, as are the tokens of a reuse that nobody made; it raises no
// alarm of theft and ends no session. A token used and removed before the backup is still a
// reuse that ends the session. On both back ends.

#include <cstdlib>

#include "auth/secrets.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

class RestoredDatabase : public ::testing::TestWithParam<Backend> {
 protected:
  /** A refresh through the program: its status and body. */
  std::pair<unsigned, nlohmann::json> refresh(const std::string& token) const {
    const auto reply = served.send_from(
        "127.0.0.1", served.api_request("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}}));
    return {reply.result_int(), nlohmann::json::parse(reply.body(), nullptr, false)};
  }

  /** The token that a refresh with the token gives; fails the test when refused. */
  std::string rotated(const std::string& token) const {
    const auto [status, body] = refresh(token);
    EXPECT_EQ(status, 200u) << body.dump();
    return body.value("refresh_token", "");
  }

  /** An operator's command on the node's database: the SQLite shell's command on its file, or a
   *  PostgreSQL program given its address. */
  void operate(const std::string& sqlite_command, const std::string& postgres_program) const {
    const std::string command =
        GetParam() == Backend::sqlite
            ? "sqlite3 '" + (served.dir() / "accounts.sqlite3").string() + "' \"" + sqlite_command + "\""
            : postgres_program + " '" + served.database_address() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  /** SQLite: `.backup` while the node serves; PostgreSQL: `pg_dump`. */
  void back_up() const { operate(".backup '" + backup() + "'", "pg_dump --clean --if-exists -f '" + backup() + "'"); }

  /** Restores the backup while no node runs. */
  void restore() const { operate(".restore '" + backup() + "'", "psql -qX -v ON_ERROR_STOP=1 -f '" + backup() + "'"); }

  std::string backup() const { return (folder.path() / "backup").string(); }

  std::int64_t count_of(const std::string& sql) const { return query_rows(served.database(), sql)[0].integer(0); }

  TempFolder folder;
  ServedProgram served{GetParam(), {}};
};

TEST_P(RestoredDatabase, TokensIssuedAfterTheBackupAreUnknownAndTokensUsedBeforeItAreReuses) {
  ASSERT_NE(served.port, 0);
  const std::string first = served.admin_session()["refresh_token"];
  // Quick refreshes, past the used tokens a session keeps: the first is gone from the database.
  std::string token = first;
  for (int i = 0; i < 25; ++i) token = rotated(token);
  ASSERT_EQ(count_of("SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = '" + sha256_hex(first) + "'"), 0);
  const std::string fresh_at_backup = token;
  back_up();
  const std::string issued_after = rotated(fresh_at_backup);
  const std::string newest = rotated(issued_after);
  served.kill();
  restore();
  served.serve({});
  ASSERT_NE(served.port, 0);

  for (const std::string& unrecorded : {issued_after, newest}) {
    const auto [status, body] = refresh(unrecorded);
    EXPECT_EQ(status, 400u);
    EXPECT_EQ(body.value("error_code", ""), "refresh_token_not_found") << body.dump();
  }
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM audit_log WHERE action = 'auth.refresh_token.reused'"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM auth_sessions WHERE revoked_at IS NULL"), 1);
  // A client that kept the token fresh at the backup goes on.
  const std::string next = rotated(rotated(fresh_at_backup));

  const auto [status, body] = refresh(first);
  EXPECT_EQ(status, 400u);
  EXPECT_EQ(body.value("error_code", ""), "refresh_token_already_used") << body.dump();
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM auth_sessions WHERE revoked_at IS NULL"), 0);
  EXPECT_EQ(refresh(next).first, 400u);
}

INSTANTIATE_TEST_SUITE_P(Backends, RestoredDatabase, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace snapveil::service::testing
