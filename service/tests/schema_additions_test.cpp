// Schema additions on a database that nodes serve. On PostgreSQL a node that starts builds an
// added index concurrently, outside a transaction and under no request's time limit: a serving
// node's refreshes go on while the build waits for a transaction that another node holds open
// on the table, and what an interrupted build left is dropped before the build, also when the
// addition is recorded as applied. A node that waits for another's build says so in its log.

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "outside_lock.h"
#include "served_program.h"
#include "store/migrations.h"

namespace snapveil::service::testing {
namespace {

const std::string kIndexState =
    "SELECT i.indisvalid FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relname = "
    "'refresh_tokens_parent'";

/** Waits until another session holds the lock of the mode on the table. */
void await_table_lock(Database& store, const std::string& table, const std::string& mode) {
  ASSERT_TRUE(eventually([&] {
    return query_rows(store,
                      "SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = $1 AND "
                      "l.mode = $2 AND l.granted",
                      {table, mode})[0]
               .integer(0) > 0;
  }));
}

/** Waits until the session holds its write on the refresh tokens, as a node of the release
 *  before does in the middle of a refresh. */
void await_open_write(Database& store) { await_table_lock(store, "refresh_tokens", "RowExclusiveLock"); }

/** A build of the index cut off while it waited for the open write, as when its node stopped:
 *  it leaves an invalid index. */
void cut_off_build(Database& store, const std::string& address) {
  std::system(("psql -qX '" + address +
               "' -c 'SET statement_timeout = 300' -c 'CREATE INDEX CONCURRENTLY refresh_tokens_parent ON "
               "refresh_tokens(parent_hash)' >/dev/null 2>&1")
                  .c_str());
  ASSERT_EQ(query_rows(store, kIndexState).at(0).text(0), "f");
}

/** Whether a build of an index runs on the server, for another session than the test's. */
bool building(Database& store) {
  return query_rows(store,
                    "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE '%INDEX CONCURRENTLY%' AND state = "
                    "'active' AND pid <> pg_backend_pid()")[0]
             .integer(0) > 0;
}

TEST(SchemaAdditionsOnPostgreSQL, AnIndexIsBuiltBesideAServingNodeAfterAnInterruptedBuild) {
  ServedProgram served(Backend::postgresql, {});
  ASSERT_NE(served.port, 0);
  Database& store = served.database();
  const std::string address = served.database_address();
  // The database as the release before leaves it, without the addition.
  query_rows(store, "DROP INDEX refresh_tokens_parent");
  query_rows(store, "DELETE FROM schema_additions WHERE name = 'retention_indexes'");
  // A transaction held open which wrote to the refresh tokens, as a node of the release before
  // does in the middle of a refresh.
  OutsideLock open_write(Backend::postgresql, address,
                         "UPDATE refresh_tokens SET used = used WHERE token_hash = 'none'");
  await_open_write(store);
  cut_off_build(store, address);

  // A node of this release starts, with a short limit for its requests.
  auto starting = open_postgres_database(address, DatabaseLimits{std::chrono::seconds(1)});
  ASSERT_TRUE(starting.has_value());
  Done migrated;
  std::atomic<bool> finished = false;
  std::thread migrating([&] {
    migrated = migrate(**starting, system_clock());
    finished = true;
  });
  ASSERT_TRUE(eventually([&] { return building(store); })) << "the build waits for the open transaction";

  auto session = served.admin_session();
  std::string token = session.value("refresh_token", "");
  for (int i = 0; i < 3; ++i) {
    const auto reply = served.send_from(
        "127.0.0.1", served.api_request("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}}));
    ASSERT_EQ(reply.result_int(), 200u) << reply.body();
    token = nlohmann::json::parse(reply.body())["refresh_token"];
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(finished) << "the build has no time limit: it still waits, past the node's limit";

  open_write.release();
  migrating.join();
  ASSERT_TRUE(migrated.has_value()) << migrated.error().message;
  EXPECT_EQ(query_rows(store, kIndexState).at(0).text(0), "t");
  EXPECT_EQ(query_rows(store, "SELECT COUNT(*) FROM schema_additions WHERE name = 'retention_indexes'")[0].integer(0),
            1);
}

// A node of the release before takes the invalid index of a build that was cut off as built (IF
// NOT EXISTS) and records the addition; a node of this release builds it again all the same.
TEST(SchemaAdditionsOnPostgreSQL, AnInvalidIndexOfAnAdditionRecordedAsAppliedIsBuiltAgain) {
  ServedProgram served(Backend::postgresql, {});
  Database& store = served.database();
  const std::string address = served.database_address();
  query_rows(store, "DROP INDEX refresh_tokens_parent");
  {
    OutsideLock open_write(Backend::postgresql, address,
                           "UPDATE refresh_tokens SET used = used WHERE token_hash = 'none'");
    await_open_write(store);
    cut_off_build(store, address);
  }
  ASSERT_EQ(query_rows(store, "SELECT COUNT(*) FROM schema_additions WHERE name = 'retention_indexes'")[0].integer(0),
            1);

  auto starting = open_postgres_database(address);
  ASSERT_TRUE(starting.has_value());
  std::vector<std::string> said;
  const auto migrated =
      migrate(**starting, system_clock(), schema_additions(), [&](const std::string& line) { said.push_back(line); });
  ASSERT_TRUE(migrated.has_value()) << migrated.error().message;
  EXPECT_EQ(query_rows(store, kIndexState).at(0).text(0), "t");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("refresh_tokens_parent is invalid"), std::string::npos) << said[0];
}

// A database server that a busy machine keeps from answering for a while, as the additions wait
// in short tries for a table that other work reads: a try answered late is busy, tried again
// after its pause, and the addition is made once the table is free, rather than the node's
// start ending with "PostgreSQL did not answer by the deadline".
TEST(SchemaAdditionsOnPostgreSQL, AnAdditionWaitingForItsTableOutlastsAServerThatAnswersLate) {
  const std::string address = fresh_postgres_database();
  auto opened = open_postgres_database(address, DatabaseLimits{std::chrono::seconds(60)});
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  Database& store = **opened;
  ASSERT_TRUE(migrate(store, system_clock()).has_value());
  // The database as the release before leaves it, without the addition.
  query_rows(store, "ALTER TABLE accounts DROP COLUMN generated_password_hash");
  query_rows(store, "DELETE FROM schema_additions WHERE name = 'generated_passwords'");
  OutsideLock reading(Backend::postgresql, address, "LOCK TABLE accounts IN ACCESS SHARE MODE");
  await_table_lock(store, "accounts", "AccessShareLock");

  std::mutex mutex;
  std::vector<std::string> said;
  const auto waited = [&] {
    std::lock_guard lock(mutex);
    return std::ranges::count_if(
        said, [](const std::string& line) { return line.starts_with("Waiting to add generated_passwords"); });
  };
  Done migrated;
  std::atomic<bool> finished = false;
  std::thread migrating([&] {
    migrated = migrate(store, system_clock(), schema_additions(), [&](const std::string& line) {
      std::lock_guard lock(mutex);
      said.push_back(line);
    });
    finished = true;
  });
  EXPECT_TRUE(eventually([&] { return waited() > 0; })) << "the addition waits for the table";
  EXPECT_TRUE(run_cluster_script("control-postgres.sh", address, "freeze"));
  // Longer than two tries and their pauses.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(run_cluster_script("control-postgres.sh", address, "thaw"));
  EXPECT_TRUE(eventually([&] { return finished || waited() > 1; }));
  EXPECT_FALSE(finished) << "the tries go on after the server answers again, saying so every few seconds: "
                         << (finished && !migrated ? migrated.error().log_text() : "");

  reading.release();
  migrating.join();
  ASSERT_TRUE(migrated.has_value()) << migrated.error().log_text();
  EXPECT_EQ(query_rows(store,
                       "SELECT 1 FROM information_schema.columns WHERE table_name = 'accounts' AND column_name = "
                       "'generated_password_hash'")
                .size(),
            1u);
}

/** A node of this release starting, its standard output and error read as they come. */
class StartingNode {
 public:
  explicit StartingNode(const std::filesystem::path& dir)
      : process_({"serve", "--data-dir", dir.string(), "--port", "0"}, true), reader_([this] {
          for (std::string line = process_.line(); !line.empty(); line = process_.line()) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
          }
        }) {}
  ~StartingNode() {
    process_.signal(SIGKILL);
    reader_.join();
  }
  StartingNode(const StartingNode&) = delete;
  StartingNode& operator=(const StartingNode&) = delete;

  /** The lines said so far that hold the text. */
  std::vector<std::string> said(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }

 private:
  ChildProcess process_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread reader_;
};

// A node froze in the middle of its build, with the lock of additions held: a node that starts
// meanwhile waited for it without limit or word. It says every few seconds what it waits for,
// and goes on once the build it waits for is done, while the frozen node holds the lock still.
TEST(SchemaAdditionsOnPostgreSQL, ANodeWaitingForAFrozenNodesBuildSaysSoAndGoesOnOnceTheIndexIsBuilt) {
  ServedProgram served(Backend::postgresql, {});
  Database& store = served.database();
  query_rows(store, "DROP INDEX refresh_tokens_parent");
  query_rows(store, "DELETE FROM schema_additions WHERE name = 'retention_indexes'");
  OutsideLock open_write(Backend::postgresql, served.database_address(),
                         "UPDATE refresh_tokens SET used = used WHERE token_hash = 'none'");
  await_open_write(store);

  ChildProcess frozen({"serve", "--data-dir", served.dir().string(), "--port", "0"});
  ASSERT_TRUE(eventually([&] { return building(store); })) << "the build waits for the open transaction";
  frozen.freeze();
  StartingNode waiting(served.dir());
  const std::string waits = "Waiting for another node's schema step before building the index refresh_tokens_parent";
  ASSERT_TRUE(eventually([&] { return waiting.said(waits).size() >= 2; })) << "the waiting node says so, again";
  EXPECT_NE(waiting.said(waits)[0].find("held by PostgreSQL process"), std::string::npos) << waiting.said(waits)[0];
  EXPECT_TRUE(waiting.said("Listening on").empty());

  open_write.release();
  ASSERT_TRUE(eventually([&] { return !waiting.said("Listening on").empty(); }))
      << "the frozen node's build ended on the server";
  EXPECT_EQ(query_rows(store, kIndexState).at(0).text(0), "t");
  EXPECT_EQ(query_rows(store, "SELECT COUNT(*) FROM schema_additions WHERE name = 'retention_indexes'")[0].integer(0),
            1);
}

}  // namespace
}  // namespace snapveil::service::testing
