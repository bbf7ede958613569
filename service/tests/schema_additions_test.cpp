// Schema additions on a database that nodes serve. On PostgreSQL a node that starts builds an
// added index concurrently, outside a transaction and under no request's time limit: a serving
// node's refreshes go on while the build waits for a transaction that another node holds open
// on the table, and what an interrupted build left is dropped before the build.

#include <cstdlib>

#include "outside_lock.h"
#include "served_program.h"
#include "store/migrations.h"

namespace snapveil::service::testing {
namespace {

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
  ASSERT_TRUE(eventually([&] {
    return query_rows(store,
                      "SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE c.relname = "
                      "'refresh_tokens' AND l.mode = 'RowExclusiveLock' AND l.granted")[0]
               .integer(0) > 0;
  }));
  // A build cut off while it waited, as when its node stopped: it leaves an invalid index.
  std::system(("psql -qX '" + address +
               "' -c 'SET statement_timeout = 300' -c 'CREATE INDEX CONCURRENTLY refresh_tokens_parent ON "
               "refresh_tokens(parent_hash)' >/dev/null 2>&1")
                  .c_str());
  const std::string index_state =
      "SELECT i.indisvalid FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relname = "
      "'refresh_tokens_parent'";
  ASSERT_EQ(query_rows(store, index_state).at(0).text(0), "f");

  // A node of this release starts, with a short limit for its requests.
  auto starting = open_postgres_database(address, DatabaseLimits{std::chrono::seconds(1)});
  ASSERT_TRUE(starting.has_value());
  Done migrated;
  std::atomic<bool> finished = false;
  std::thread migrating([&] {
    migrated = migrate(**starting, system_clock());
    finished = true;
  });
  ASSERT_TRUE(eventually([&] {
    return query_rows(store,
                      "SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE '%INDEX CONCURRENTLY%' AND "
                      "state = 'active' AND pid <> pg_backend_pid()")[0]
               .integer(0) > 0;
  })) << "the build waits for the open transaction";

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
  EXPECT_EQ(query_rows(store, index_state).at(0).text(0), "t");
  EXPECT_EQ(query_rows(store, "SELECT COUNT(*) FROM schema_additions WHERE name = 'retention_indexes'")[0].integer(0),
            1);
}

}  // namespace
}  // namespace snapveil::service::testing
