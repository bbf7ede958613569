// The store, the same cases on SQLite and PostgreSQL.

#include <array>

#include "accounts/account_admin.h"
#include "accounts/auth_sessions.h"
#include "content/product_policy.h"
#include "service_fixture.h"
#include "store/migrations.h"
#include "store/postgres/postgres_database.h"
#include "store/sqlite/sqlite_database.h"

namespace snapveil::service::testing {
namespace {

using StoreSuite = ServiceTest;

// Migrating again on the fixture's database must leave one schema_migrations row per version up to
// latest_schema_version(), so a repeated run records no version twice and seeds no policy or flag
// twice.
TEST_P(StoreSuite, MigrationSeedsTheSchemaOnceAndIsRepeatable) {
  ASSERT_TRUE(migrate(*database, clock.clock()).has_value());
  EXPECT_EQ(query_rows(*database, "SELECT version FROM schema_migrations").size(),
            static_cast<std::size_t>(latest_schema_version()));
  auto policy = database->transact_value<ProductPolicy>([](SqlSession& s) { return current_policy(s); });
  ASSERT_TRUE(policy.has_value());
  EXPECT_EQ(policy->version, 1);
  EXPECT_EQ(policy->max_file_size_mb, 20);
  EXPECT_EQ(policy->current_terms_version, 1);
  // Four flags are enabled, and ordered by key the first of them is "beautification".
  const auto flags = query_rows(*database, "SELECT key FROM feature_flags WHERE enabled = 1 ORDER BY key");
  ASSERT_EQ(flags.size(), 4u);
  EXPECT_EQ(flags[0].text(0), "beautification");
  // Only the global_admin role holds the wildcard permission; the two lesser admin roles hold
  // fixed counts of explicit rows.
  const auto star = query_rows(*database, "SELECT role FROM role_permissions WHERE permission = '*'");
  ASSERT_EQ(star.size(), 1u);
  EXPECT_EQ(star[0].text(0), "global_admin");
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM role_permissions WHERE role = 'read_only_admin'").size(), 9u);
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM role_permissions WHERE role = 'support_admin'").size(), 10u);
}

TEST_P(StoreSuite, SeededPolicyAndFlagsDateFromTheSchemaNotFrom1970) {
  const auto dates = [&] {
    return std::pair(query_rows(*database, "SELECT created_at FROM product_policies WHERE version = 1")[0].text(0),
                     query_rows(*database, "SELECT MIN(updated_at) FROM feature_flags")[0].text(0));
  };
  // A new ManualClock reads the same starting instant as the fixture's clock did when the database
  // was seeded, so this is the date the seeded rows are expected to carry.
  const std::string made = iso_time(ManualClock().clock()());
  EXPECT_EQ(dates(), std::pair(made, made));

  // A database made before the dates were fixed gets them on its next start.
  query_rows(*database, "UPDATE product_policies SET created_at = '1970-01-01T00:00:00Z'");
  query_rows(*database, "UPDATE feature_flags SET updated_at = '1970-01-01T00:00:00Z'");
  // Removing every recorded version above 1 makes the next migrate run the later steps again, as
  // it would on a database made before the dates were fixed.
  query_rows(*database, "DELETE FROM schema_migrations WHERE version > 1");
  // The clock moves a day so that the repaired dates can be told apart from the time of this run:
  // they must come back equal to made, not 86400 seconds later.
  clock.advance_seconds(86400);
  ASSERT_TRUE(migrate(*database, clock.clock()).has_value());
  EXPECT_EQ(dates(), std::pair(made, made));
}

TEST_P(StoreSuite, SchemaNewerThanTheProgramIsRefused) {
  // Version 99 is above any version this program knows, so migrate must fail instead of running
  // older steps over the newer schema.
  query_rows(*database, "INSERT INTO schema_migrations VALUES (99, 'later')");
  auto migrated = migrate(*database, clock.clock());
  ASSERT_FALSE(migrated.has_value());
  EXPECT_NE(migrated.error().message.find("newer than this program"), std::string::npos);
}

TEST_P(StoreSuite, FailedWorkLeavesNothingAndCommittedWorkStays) {
  // The account is created inside the transaction and succeeds, yet returning an error from the
  // work must roll it back, leaving the accounts table empty.
  auto failed = database->transact([&](SqlSession& s) -> Done {
    auto created =
        create_account(s, "ghost", "user", *new_temporary_password(PasswordCost::minimum()), clock.clock()());
    EXPECT_TRUE(created.has_value());
    return std::unexpected(refusal(400, "changed my mind"));
  });
  EXPECT_FALSE(failed.has_value());
  EXPECT_TRUE(query_rows(*database, "SELECT 1 FROM accounts").empty());
  // Committed work stays; the stored email is the name given with the @snapveil.invalid domain
  // added.
  add_account("kept", "user", false);
  EXPECT_EQ(query_rows(*database, "SELECT email FROM accounts")[0].text(0), "kept@snapveil.invalid");
}

TEST_P(StoreSuite, ReadingWorkSentTogetherIsOneTransaction) {
  if (GetParam() == Backend::sqlite) GTEST_SKIP() << "SQLite's reading work is one transaction however it reads";
  // On PostgreSQL transaction_timestamp() is fixed for the whole transaction, so equal first and
  // third results show the three queries ran in one read transaction.
  const std::array<SqlQuery, 3> queries = {SqlQuery{"SELECT transaction_timestamp()::text", {}},
                                           SqlQuery{"SELECT COUNT(*) FROM feature_flags", {}},
                                           SqlQuery{"SELECT transaction_timestamp()::text", {}}};
  auto rows =
      database->transact_value<std::vector<SqlRows>>([&](SqlSession& s) { return s.query_all(queries); }, Access::read);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  EXPECT_EQ((*rows)[0][0].text(0), (*rows)[2][0].text(0));
}

TEST_P(StoreSuite, TextWithSqlMetacharactersIsStoredVerbatim) {
  // Quotes, a statement break, comment markers, both placeholder styles and LIKE wildcards: bound
  // as a parameter, each must round-trip unchanged and match nothing as an email.
  const std::string hostile = "x'); DROP TABLE accounts; -- \" \\ ` $1 ?1 %_";
  Member member = add_account("plain", "user", false);
  query_rows(*database, "UPDATE accounts SET admin_notes = $1 WHERE id = $2", {hostile, member.account.id});
  auto found = database->transact_value<std::optional<Account>>(
      [&](SqlSession& s) { return find_account_by_id(s, member.account.id); });
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ((*found)->admin_notes, hostile);
  auto by_hostile_email = database->transact_value<std::optional<Account>>(
      [&](SqlSession& s) { return find_account_by_email(s, hostile); });
  ASSERT_TRUE(by_hostile_email.has_value());
  EXPECT_FALSE(by_hostile_email->has_value());
  // The one row added above is still the only one, so no part of the text ran as SQL.
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM accounts").size(), 1u);
}

TEST_P(StoreSuite, RefreshTokenIsUsedOnceThenSeenAsReused) {
  Member member = add_account("rotor", "user", false);
  const auto use = [&](const std::string& hash) {
    return database->transact_value<RefreshUse>(
        [&](SqlSession& s) { return use_refresh_token(s, hash, std::nullopt, 1000); });
  };
  auto session_id = database->transact_value<std::string>(
      [&](SqlSession& s) { return create_auth_session(s, member.account.id, "t"); });
  ASSERT_TRUE(session_id.has_value());
  ASSERT_TRUE(database->transact(
      [&](SqlSession& s) { return store_refresh_token(s, "h1", *session_id, "t", kFirstTokenNumber); }));
  // The first use of a stored hash is fresh, a second use of it is seen as reused, and a hash
  // never stored is unknown.
  EXPECT_EQ(use("h1")->kind, RefreshUse::Kind::fresh);
  EXPECT_EQ(use("h1")->kind, RefreshUse::Kind::reused) << "no successor to retire";
  EXPECT_EQ(use("never-issued")->kind, RefreshUse::Kind::unknown);
}

// The schema of the release before stays: its numbered steps, with the version it checks no
// higher, and additions beside them that it does not know and that its statements still meet.
TEST_P(StoreSuite, AdditionsComeOnceAfterTheNumberedStepsAndTheReleaseBeforeStillRunsOnThem) {
  TempFolder other;
  // A second database, apart from the fixture's, plays the part of one made by the release before.
  auto before = GetParam() == Backend::sqlite ? open_sqlite_database(other.path() / "before.sqlite3", true)
                                              : open_postgres_database(fresh_postgres_database());
  ASSERT_TRUE(before.has_value());
  Database& db = **before;
  // An empty additions list gives only the numbered steps, the schema the release before would
  // have made.
  ASSERT_TRUE(migrate(db, clock.clock(), {}).has_value()) << "a database of the release before";
  const auto has_table = [&](const char* name) {
    return db
        .transact([&](SqlSession& s) -> Done {
          // A missing table makes the query fail, so the probe reports existence through whether
          // the transaction succeeds.
          auto rows = s.query(std::string("SELECT 1 FROM ") + name);
          if (!rows) return std::unexpected(rows.error());
          return {};
        })
        .has_value();
  };
  ASSERT_FALSE(has_table("schema_additions"));
  // What the release before writes: a session, a refresh token used by it, an audit row.
  for (const char* statement : {
           "INSERT INTO accounts (id, email, password_hash, role, account_status, must_change_password, created_at, "
           "created_epoch, updated_at) VALUES ('a1', 'old@snapveil.invalid', 'x', 'user', 'active', 0, 't', 0, 't')",
           "INSERT INTO auth_sessions (id, account_id, created_at) VALUES ('s1', 'a1', 't')",
           "INSERT INTO refresh_tokens (token_hash, session_id, used, created_at) VALUES ('old', 's1', 0, 't')",
       }) {
    query_rows(db, statement);
  }

  // Two runs with the program's own additions: the numbered steps stop at 4 and each addition is
  // recorded once, however often migrate runs.
  for (int run = 0; run < 2; ++run) ASSERT_TRUE(migrate(db, clock.clock()).has_value()) << run;
  EXPECT_EQ(query_rows(db, "SELECT MAX(version) FROM schema_migrations")[0].integer(0), 4);
  EXPECT_EQ(query_rows(db, "SELECT COUNT(*) FROM schema_additions")[0].integer(0),
            static_cast<std::int64_t>(schema_additions().size()));

  // The release before's own statements on the added schema, and this release on its rows.
  for (const char* statement : {
           "UPDATE refresh_tokens SET used = 1 WHERE token_hash = 'old' AND used = 0 AND session_id IN "
           "(SELECT id FROM auth_sessions WHERE revoked_at IS NULL) RETURNING session_id",
           "INSERT INTO refresh_tokens (token_hash, session_id, used, created_at) VALUES ('old2', 's1', 0, 't')",
           "INSERT INTO audit_log (id, created_at, actor_id, actor_email, actor_role, action, resource_type, "
           "resource_id, correlation_id) VALUES ('au1', 't', NULL, 'e', 'r', 'act', 'account', 'a1', 'c')",
       }) {
    query_rows(db, statement);
  }
  // The insert names no occurrences, so the added column must default to 1 for the release
  // before's statement to keep working.
  EXPECT_EQ(query_rows(db, "SELECT occurrences FROM audit_log WHERE id = 'au1'")[0].integer(0), 1);
  const auto use = [&](const std::string& hash) {
    return db.transact_value<RefreshUse>([&](SqlSession& s) { return use_refresh_token(s, hash, std::nullopt, 1000); });
  };
  // The statement above set used on "old" without recording a time, so its next use is reused with
  // no retry window.
  EXPECT_EQ(use("old")->kind, RefreshUse::Kind::reused) << "a use without its time gets no retry";
  EXPECT_EQ(use("old2")->kind, RefreshUse::Kind::fresh);

  // An addition comes once; one recorded by a later release is left alone.
  const std::array<const char*, 1> probe = {"CREATE TABLE addition_probe (n INTEGER)"};
  const std::array additions = {SchemaAddition{"addition_probe", probe}};
  // A recorded addition this program does not list must not make migrate fail.
  query_rows(db, "INSERT INTO schema_additions (name, applied_at) VALUES ('from_a_later_release', 't')");
  // Running twice would fail on the second CREATE TABLE if the addition were not skipped once
  // recorded.
  for (int run = 0; run < 2; ++run) ASSERT_TRUE(migrate(db, clock.clock(), additions).has_value()) << run;
  EXPECT_TRUE(has_table("addition_probe"));
}

TEST_P(StoreSuite, LastActiveGlobalAdminCannotBeTakenAwayEvenFromTheCommandLine) {
  Member only = add_account("boss", "global_admin", false);
  auto refused = database->transact(
      [&](SqlSession& s) { return set_account_status(s, command_line_actor(), only.account.id, "suspended", "t"); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().status, 403u);
  Member second = add_account("boss2", "global_admin", false);
  // With a second global_admin the first can be suspended, which leaves the second as the last
  // active one, so closing it is refused in turn.
  EXPECT_TRUE(database->transact(
      [&](SqlSession& s) { return set_account_status(s, command_line_actor(), only.account.id, "suspended", "t"); }));
  EXPECT_FALSE(database->transact(
      [&](SqlSession& s) { return set_account_status(s, command_line_actor(), second.account.id, "closed", "t"); }));
}

// Each case runs once on SQLite and once on PostgreSQL.
SERVICE_TEST_BACKENDS(StoreSuite);

}  // namespace
}  // namespace snapveil::service::testing
