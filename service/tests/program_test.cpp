// The program itself: its subcommands, its start and stop, a database it cannot use, and
// a kill in the middle of writes.

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "auth/access_tokens.h"
#include "auth/jwt.h"
#include "served_program.h"
#include "store/sqlite/sqlite_database.h"
#include "test_backends.h"

namespace snapveil::service::testing {
namespace {

// Keeps only the nine permission bits, so the expected values below read as plain octal modes such
// as 0700 and 0600, whatever the file type bits hold.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Reads the whole file byte for byte. A file that cannot be opened reads as an empty string, and
// running() relies on that for a process whose /proc entry is gone.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/** The password of the init output, checking its four lines. */
std::string initialise(const std::filesystem::path& dir, std::vector<std::string> extra = {}) {
  // Any extra options come after the data folder, for example {"--database", address} for a
  // PostgreSQL folder.
  std::vector<std::string> args = {"init", "--data-dir", dir.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  auto [code, out] = run_service(args);
  EXPECT_EQ(code, 0);
  std::smatch match;
  // regex_match must cover the whole output, so an extra or missing line fails the check. The
  // password is captured as at least 16 letters and digits.
  const std::regex expected(
      "Snapveil account service initialised in " + dir.string() +
      R"(\.\nFirst administrator: admin\nOne-time temporary password: ([A-Za-z0-9]{16,})\n)"
      R"(Sign in to Snapveil with this name and password; you will be asked to choose a new password\.\n)");
  EXPECT_TRUE(std::regex_match(out, match, expected)) << out;
  // An output that did not match gives an empty password, which callers that assert a non-empty
  // result catch.
  return match.size() > 1 ? match[1].str() : "";
}

std::vector<std::string> serve_arguments(const std::filesystem::path& dir, const std::vector<std::string>& options) {
  // Port 0 leaves the choice of port to the system, and the server reports the port it got in its
  // ready line.
  std::vector<std::string> arguments = {"serve", "--data-dir", dir.string(), "--port", "0", "--threads", "4"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

/** A running server and its port. */
struct RunningService {
  ChildProcess process;
  // Stays 0 when the ready line does not match, which the tests check before using it.
  std::uint16_t port = 0;

  explicit RunningService(const std::filesystem::path& dir, const std::vector<std::string>& options = {})
      : process(serve_arguments(dir, options)) {
    // The first line the server prints must be its listening line; anything printed before it
    // fails the match.
    const std::string ready = process.line();
    std::smatch match;
    static const std::regex listening(R"(Listening on http://127\.0\.0\.1:(\d+))");
    EXPECT_TRUE(std::regex_match(ready, match, listening)) << ready;
    if (match.size() > 1) port = static_cast<std::uint16_t>(std::stoi(match[1].str()));
  }
};

HttpRequest api_request(const std::filesystem::path& dir, const std::string& target, const nlohmann::json& body,
                        const std::string& bearer = "") {
  // Caches the anon key for each data folder, so anon-key runs once per folder. The trailing
  // newline of the command's output is stripped before the key goes into a header.
  static std::map<std::string, std::string> keys;
  auto& key = keys[dir.string()];
  if (key.empty()) {
    key = run_service({"anon-key", "--data-dir", dir.string()}).second;
    while (!key.empty() && key.back() == '\n') key.pop_back();
  }
  return client_request(key, target, body, bearer);
}

nlohmann::json sign_in_reply(const std::filesystem::path& dir, std::uint16_t port, const std::string& name,
                             const std::string& password) {
  // Sends password sign-in with the folder's anon key.
  auto response = Client(port).send(
      api_request(dir, "/auth/v1/token?grant_type=password", {{"email", name}, {"password", password}}));
  EXPECT_EQ(response.result_int(), 200u) << response.body();
  // The body is parsed even when the status check above has failed.
  return nlohmann::json::parse(response.body());
}

std::string sign_in(const std::filesystem::path& dir, std::uint16_t port, const std::string& name,
                    const std::string& password) {
  // Empty when the reply carries no access token, which callers check.
  return sign_in_reply(dir, port, name, password).value("access_token", "");
}

// Covers the folder's private modes and init refusing a second run without touching the secret. It
// also checks create-account refusing a duplicate name or unknown role, and set-status refusing to
// close the last global admin or to set an unknown status.
TEST(Program, InitCreatesAPrivateFolderOnceAndTheCommandsManageAccounts) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  ASSERT_FALSE(initialise(dir).empty());
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir / "signing-secret"), 0600u);
  EXPECT_EQ(mode_of(dir / "accounts.sqlite3"), 0600u);
  const std::string secret = read_file(dir / "signing-secret");

  auto [again, again_out] = run_service({"init", "--data-dir", dir.string()});
  EXPECT_NE(again, 0);
  // A refused init prints nothing on the output the test captures.
  EXPECT_TRUE(again_out.empty());
  EXPECT_EQ(read_file(dir / "signing-secret"), secret);

  auto [created, created_out] =
      run_service({"create-account", "--data-dir", dir.string(), "--username", "carol", "--role", "support_admin"});
  EXPECT_EQ(created, 0);
  EXPECT_TRUE(std::regex_match(created_out, std::regex(R"(One-time temporary password: [A-Za-z0-9]{16,}\n)")))
      << created_out;
  // Carol already exists from the line above, so this second create-account is refused.
  EXPECT_NE(run_service({"create-account", "--data-dir", dir.string(), "--username", "carol"}).first, 0);
  EXPECT_NE(run_service({"create-account", "--data-dir", dir.string(), "--username", "dan", "--role", "owner"}).first,
            0);
  EXPECT_EQ(
      run_service({"set-status", "--data-dir", dir.string(), "--username", "carol", "--status", "suspended"}).first, 0);
  // Admin is the only global admin, so closing it would leave none active.
  EXPECT_NE(run_service({"set-status", "--data-dir", dir.string(), "--username", "admin", "--status", "closed"}).first,
            0)
      << "the last active global admin stays";
  EXPECT_NE(run_service({"set-status", "--data-dir", dir.string(), "--username", "carol", "--status", "gone"}).first,
            0);

  auto database = open_sqlite_database(dir / "accounts.sqlite3", false);
  ASSERT_TRUE(database.has_value());
  // The username carol is stored as this email, which is why the query looks it up by address.
  const auto rows =
      query_rows(**database, "SELECT account_status, role FROM accounts WHERE email = 'carol@snapveil.invalid'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text(0), "suspended");
  EXPECT_EQ(rows[0].text(1), "support_admin");
  EXPECT_EQ(query_rows(**database, "SELECT 1 FROM audit_log WHERE actor_email = 'command line'").size(), 3u);

  auto [key_code, key_out] = run_service({"anon-key", "--data-dir", dir.string()});
  EXPECT_EQ(key_code, 0);
  // The signing-secret file ends with a newline that is not part of the key used to sign.
  std::string secret_text = secret;
  while (!secret_text.empty() && secret_text.back() == '\n') secret_text.pop_back();
  // Only the first line of the anon-key output is the token.
  auto claims = verify_jwt(key_out.substr(0, key_out.find('\n')), secret_text, 1'800'000'000);
  ASSERT_TRUE(claims.has_value()) << claims.error();
  EXPECT_EQ((*claims)["role"], "anon");
}

TEST(Program, ServeStopsCleanlyAndRefusesADatabaseItCannotUse) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  const std::string password = initialise(dir);
  {
    RunningService service(dir);
    ASSERT_NE(service.port, 0);
    EXPECT_FALSE(sign_in(dir, service.port, "admin", password).empty());
    // SIGTERM must end the server with exit code 0.
    service.process.signal(SIGTERM);
    EXPECT_EQ(service.process.wait(), 0);
  }
  // The -wal and -shm companions go too, so nothing of the database is left for serve to open.
  std::filesystem::remove(dir / "accounts.sqlite3");
  std::filesystem::remove(dir / "accounts.sqlite3-wal");
  std::filesystem::remove(dir / "accounts.sqlite3-shm");
  // Exit code 1 marks a database that cannot be used. Exit code 2, as for port 70000 below (above
  // 65535), marks an argument that is refused.
  EXPECT_EQ(run_service({"serve", "--data-dir", dir.string(), "--port", "0"}).first, 1) << "no database";
  std::ofstream(dir / "accounts.sqlite3") << "this is not a database, just text that is long enough to read";
  auto [code, out] = run_service({"serve", "--data-dir", dir.string(), "--port", "0"});
  EXPECT_EQ(code, 1) << "unreadable database";
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(run_service({"serve", "--data-dir", dir.string(), "--port", "70000"}).first, 2);
}

// 119 lies just below the 120 accepted further down, 86401 lies one second past a day, and "ten"
// is not a number. Without the option, the lifetime is 900 seconds.
TEST(Program, ServeIssuesAccessTokensOfTheLifetimeItIsGiven) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  const std::string password = initialise(dir);
  for (const char* refused : {"119", "86401", "ten"}) {
    EXPECT_EQ(
        run_service({"serve", "--data-dir", dir.string(), "--port", "0", "--access-token-seconds", refused}).first, 2)
        << refused;
  }
  {
    // The braces end this server's object before the one below starts on the same folder.
    RunningService service(dir);
    EXPECT_EQ(sign_in_reply(dir, service.port, "admin", password)["expires_in"], 900);
  }
  RunningService service(dir, {"--access-token-seconds", "120"});
  EXPECT_EQ(sign_in_reply(dir, service.port, "admin", password)["expires_in"], 120);
}

// Four writers submit support requests with subjects that are unique per writer and count, such as
// "write 2-17". A subject is recorded as acknowledged only after a 200. A write whose answer was
// lost may still be stored, so the check is that acknowledged subjects are a subset of stored
// ones, not that the two are equal.
TEST(Program, KillDuringWritesLosesNoCommittedChange) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  const std::string password = initialise(dir);
  RunningService service(dir);
  const std::string token = sign_in(dir, service.port, "admin", password);

  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::atomic<bool> stop = false;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      try {
        Client client(service.port);
        for (int n = 0; !stop; ++n) {
          const std::string subject = "write " + std::to_string(w) + "-" + std::to_string(n);
          auto response = client.send(api_request(dir, "/functions/v1/user-requests",
                                                  {{"operation", "submit-support"},
                                                   {"subject", subject},
                                                   {"message", "a message long enough"},
                                                   {"appVersion", "0.1.0"}},
                                                  token));
          // A non-200 answer, or the exception when the connection dies, ends the writer without
          // recording that subject.
          if (response.result_int() != 200) break;
          std::lock_guard lock(mutex);
          acknowledged.insert(subject);
        }
      } catch (const std::exception&) {
        // The server went away mid-request: that write was never acknowledged.
      }
    });
  }
  // Spins until 200 writes are acknowledged, so the kill lands while writes are still in flight.
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (acknowledged.size() >= 200) break;
    }
    std::this_thread::yield();
  }
  service.process.signal(SIGKILL);
  // A process killed by a signal reports 128 plus the signal number.
  EXPECT_EQ(service.process.wait(), 128 + SIGKILL);
  // The flag is set only after the kill, so writers still running meet the dead server and end
  // through the error path.
  stop = true;
  for (auto& writer : writers) writer.join();

  auto database = open_sqlite_database(dir / "accounts.sqlite3", false);
  ASSERT_TRUE(database.has_value());
  // The SQLite file must come back intact after the kill.
  EXPECT_EQ(query_rows(**database, "PRAGMA integrity_check")[0].text(0), "ok");
  std::set<std::string> stored;
  for (const auto& row : query_rows(**database, "SELECT subject, message, status FROM support_requests")) {
    stored.insert(row.text(0));
    EXPECT_EQ(row.text(1), "a message long enough");
    EXPECT_EQ(row.text(2), "open");
  }
  for (const auto& subject : acknowledged) EXPECT_TRUE(stored.contains(subject)) << subject;
  // Each stored request has exactly one audit row, so a request and its audit entry were committed
  // together.
  EXPECT_EQ(query_rows(**database, "SELECT 1 FROM audit_log WHERE action = 'support.submitted'").size(), stored.size());
}

/** Whether the process runs (a zombie does not: its reaper may be slow, or none may reap). */
bool running(pid_t pid) {
  // The state letter follows the last ") " because the command name in parentheses may itself hold
  // spaces or parentheses. A missing file gives an empty text, npos, and so false.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto state = stat.rfind(") ");
  return state != std::string::npos && stat[state + 2] != 'Z';
}

// Its keeper starts the service with --stop-with-parent; the keeper killed with SIGKILL once
// the service listens, or ended at once, before the service set its watch: either way the
// service ends, says why, and a service that listened drains as on SIGTERM.
TEST(Program, ServeGivenItsParentEndsWhenTheParentEndsHoweverItEnds) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  initialise(dir);
  // Parent pid 0 is refused as an argument, with exit code 2.
  EXPECT_EQ(run_service(serve_arguments(dir, {"--stop-with-parent", "0"})).first, 2);
  const auto pid_file = folder.path() / "service.pid";
  struct Case {
    std::string parent_then;
    bool listens_first;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"wait", true, R"(Its parent \(process \d+\) has ended: the service stops\.\nStopping: no new connections)"},
      // Which of the two the service meets depends on when the shell ends; it ends either way.
      {"exit 0", false, R"(Its parent \(process \d+\) has ended: the service (does not start|stops)\.)"},
  };
  for (const auto& c : cases) {
    // The shell starts the service in the background with $0 as the executable, $1 as the folder
    // and $$ (the shell's own pid) as the parent to watch. It writes the service's pid to $2, then
    // either waits or exits at once.
    ChildProcess parent(
        {"-c",
         "\"$0\" serve --data-dir \"$1\" --port 0 --threads 4 --stop-with-parent $$ & echo $! >\"$2\"; " +
             c.parent_then,
         SERVICE_EXECUTABLE, dir.string(), pid_file.string()},
        true, "/bin/sh");
    if (c.listens_first) {
      // The service's listening line reaches the shell's output because the service inherits it.
      // SIGKILL then ends the parent without any chance to stop its child.
      ASSERT_NE(listening_port(parent), 0) << c.parent_then;
      parent.signal(SIGKILL);
    }
    parent.wait();
    const pid_t service = std::stoi(read_file(pid_file));
    const bool ended = eventually([&] { return !running(service); });
    // A service that outlived its parent is killed here so it does not linger after the test.
    if (!ended) kill(service, SIGKILL);
    EXPECT_TRUE(ended) << c.parent_then << ": the service outlived its parent";
    // The reason the service gives is read from the rest of the shell's output, which the service
    // shares.
    EXPECT_TRUE(std::regex_search(parent.rest(), std::regex(c.said))) << c.parent_then;
  }
}

TEST(Program, PostgreSQLDataFolderRecordsTheDatabaseAndServes) {
  TempFolder folder;
  const auto dir = folder.path() / "service";
  const std::string address = fresh_postgres_database();
  const std::string password = initialise(dir, {"--database", address});
  // With --database, no SQLite file is made, and the address is kept in a private file instead.
  EXPECT_FALSE(std::filesystem::exists(dir / "accounts.sqlite3"));
  EXPECT_EQ(mode_of(dir / "database-address"), 0600u);
  RunningService service(dir);
  EXPECT_FALSE(sign_in(dir, service.port, "admin", password).empty());
  // A second folder on the same database must be refused, and it gets no signing secret.
  auto [code, out] = run_service({"init", "--data-dir", (folder.path() / "second").string(), "--database", address});
  EXPECT_NE(code, 0) << "the shared database already has its first administrator";
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "second" / "signing-secret"));
}

}  // namespace
}  // namespace snapveil::service::testing
