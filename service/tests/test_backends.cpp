/*
 * Creates test databases on both back ends: a SQLite file inside a TempFolder, or a new database
 * in a PostgreSQL cluster that one of the test scripts starts. The cluster starts only on the
 * first call to cluster(). Its address is kept in cluster_address, and stop_cluster, registered to
 * run at exit, passes that address to the stop script. fresh_database opens either back end with a
 * long wait limit and migrates it before handing it over, and query_rows runs each query in a
 * transaction of its own.
 */
#include "test_backends.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "auth/secrets.h"
#include "store/migrations.h"
#include "store/postgres/postgres_database.h"
#include "store/sqlite/sqlite_database.h"

namespace snapveil::service::testing {
namespace {

// Runs the command through the shell and returns its whole standard output without trailing
// newlines; returns an empty string when popen fails, which callers treat as no cluster.
std::string run_and_read(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Written only inside cluster(). It stays empty when the start script prints nothing, and both
// stop_cluster and fresh_postgres_database check for that.
std::string cluster_address;

void stop_cluster() {
  if (!cluster_address.empty()) {
    std::system(("'" SERVICE_TESTS_DIR "/stop-postgres.sh' '" + cluster_address + "'").c_str());
  }
}

const std::string& cluster() {
  static std::once_flag started;
  // call_once makes concurrent first callers wait for a single start. The exit hook is registered
  // only after the address has been read.
  std::call_once(started, [] {
    cluster_address = run_and_read("'" SERVICE_TESTS_DIR "/start-postgres.sh'");
    std::atexit(stop_cluster);
  });
  return cluster_address;
}

}  // namespace

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

TempFolder::TempFolder() {
  // random_hex below runs only after libsodium has initialised; without it the process aborts
  // rather than going on.
  if (sodium_init() < 0) std::abort();
  path_ = std::filesystem::temp_directory_path() / ("snapveil-service-test-" + random_hex(8));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string fresh_postgres_database() {
  const std::string& address = cluster();
  if (address.empty()) {
    ADD_FAILURE() << "The PostgreSQL test cluster did not start.";
    return {};
  }
  // A random suffix keeps the databases of different tests apart within the one cluster.
  const std::string name = "snapveil_" + random_hex(6);
  // CREATE DATABASE runs outside every transaction, as an operator's session runs it.
  if (std::system(("psql -qX -v ON_ERROR_STOP=1 '" + address + "' -c 'CREATE DATABASE " + name + "'").c_str()) != 0) {
    ADD_FAILURE() << "Could not create the database " << name << ".";
  }
  // Keeps the cluster address's query part, from its first '?', after a path naming the new
  // database. The address is returned even when creation failed, since the test is already marked
  // failed.
  return "postgresql:///" + name + address.substr(address.find('?'));
}

bool run_cluster_script(const std::string& script, const std::string& address, const std::string& step) {
  const std::string command = "'" SERVICE_TESTS_DIR "/" + script + "' '" + address + "' " + step;
  return std::system(command.c_str()) == 0;
}

std::unique_ptr<Database> fresh_database(Backend backend, const TempFolder& folder) {
  // Waits as long as a database wait may be, which a loaded machine does not reach.
  const DatabaseLimits patient{std::chrono::seconds(60)};
  auto opened = backend == Backend::sqlite ? open_sqlite_database(folder.path() / "test.sqlite3", true, patient)
                                           : open_postgres_database(fresh_postgres_database(), patient);
  if (!opened) {
    ADD_FAILURE() << opened.error().message;
    return nullptr;
  }
  if (auto migrated = migrate(**opened, ManualClock().clock()); !migrated) {
    ADD_FAILURE() << migrated.error().message;
    return nullptr;
  }
  return std::move(*opened);
}

SqlRows query_rows(Database& database, const std::string& sql, const SqlParams& params) {
  auto rows = database.transact_value<SqlRows>([&](SqlSession& s) { return s.query(sql, params); });
  // On error the message goes with the failed expectation, and an empty row set comes back so the
  // test can go on.
  EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message);
  return rows.value_or(SqlRows{});
}

// Reads row 0, column 0 of the single COUNT row; it works only on PostgreSQL, whose
// pg_stat_activity it queries.
std::int64_t sessions_waiting_for_locks(Database& database) {
  return query_rows(database,
                    "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
                    "current_database()")[0]
      .integer(0);
}

}  // namespace snapveil::service::testing
