// The admin console's operations: who may call each, the account guards, and what each
// section's changes do to the store and to what users see.

#include <set>
#include <thread>

#include "auth/caller.h"
#include "content/feature_switches.h"
#include "functions/function_list.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

// Each test starts with one global admin, boss. The helpers call the admin-platform function with
// the operation put inside the arguments.
class AdminPlatform : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    boss = add_account("boss", "global_admin");
  }

  Result<nlohmann::ordered_json> admin(const Member& actor, const std::string& operation,
                                       nlohmann::json arguments = nlohmann::json::object()) {
    // Overwrites any "operation" the caller already put in the arguments.
    arguments["operation"] = operation;
    return call(actor, "admin-platform", arguments);
  }
  /** The reply of a call that must succeed. */
  nlohmann::ordered_json ok(const Member& actor, const std::string& operation,
                            nlohmann::json arguments = nlohmann::json::object()) {
    // A failed call counts as a test failure but gives back empty JSON, so the test runs on and
    // reports its other checks too.
    auto reply = admin(actor, operation, std::move(arguments));
    EXPECT_TRUE(reply.has_value()) << operation << ": " << (reply ? "" : reply.error().message);
    return reply ? *reply : nlohmann::ordered_json();
  }
  unsigned status(const Member& actor, const std::string& operation, nlohmann::json arguments) {
    // The status only, for checks of refusals: 400, 403, 404 or 409 as each test expects.
    return status_of(admin(actor, operation, std::move(arguments)));
  }
  nlohmann::ordered_json config_of(const Member& member) {
    // What a signed-in user sees: policy, features, announcements and release notes.
    auto config = call(member, "client-config", nlohmann::json::object());
    EXPECT_TRUE(config.has_value());
    return config ? *config : nlohmann::ordered_json();
  }
  std::string submit_privacy_request(const Member& member, const std::string& type) {
    auto reply = call(member, "user-requests", {{"operation", "submit-privacy-request"}, {"requestType", type}});
    EXPECT_TRUE(reply.has_value());
    return (*reply)["request"]["id"];
  }
  std::string submit_support_request(const Member& member) {
    auto reply = call(member, "user-requests",
                      {{"operation", "submit-support"},
                       {"category", "bug"},
                       {"subject", "Crash"},
                       {"message", "It crashed on export."},
                       {"appVersion", "0.1.0"}});
    EXPECT_TRUE(reply.has_value());
    return (*reply)["request"]["id"];
  }
  // Counts rows in the store directly, not through the service, to show what a change did or left
  // alone.
  std::size_t rows_of(const std::string& sql, const SqlParams& params = {}) {
    return query_rows(*database, sql, params).size();
  }

  Member boss;
};

// The two outcomes the permission table expects, as statuses.
enum Outcome : unsigned { status_ok = 200, status_forbidden = 403 };

TEST_P(AdminPlatform, EachAdminRoleGetsExactlyTheOperationsItsPermissionsAllow) {
  // Callers in this order: a plain user, a read-only admin, a support admin and boss. With boss
  // last, each changing operation is refused three times before it succeeds once, so deletes and
  // creates do not clash.
  const std::array<Member, 4> callers = {add_account("plain"), add_account("reader", "read_only_admin"),
                                         add_account("helper", "support_admin"), boss};
  Member member = add_account("member");
  // Each changing row gets an account of its own, so one row's change (a delete, a suspension)
  // cannot decide another row's outcome.
  const auto target = [&](const std::string& name) { return add_account(name, "user", false).account.id; };
  // Made before the table, so the delete and update rows refer to records that exist.
  const std::string announcement = ok(boss, "announcements.upsert", {{"title", "T"}, {"body", "B"}})["id"];
  const std::string release =
      ok(boss, "releases.upsert", {{"appVersion", "0.2.0"}, {"title", "T"}, {"summary", "S"}})["id"];
  const std::string support = submit_support_request(member);
  const std::string privacy = submit_privacy_request(member, "export");

  // Every admin role may read; only the plain user is refused.
  const std::array<Outcome, 4> readers = {status_forbidden, status_ok, status_ok, status_ok};
  // Only the global admin may change.
  const std::array<Outcome, 4> global_only = {status_forbidden, status_forbidden, status_forbidden, status_ok};
  // Support updates are allowed to support and global admins.
  const std::array<Outcome, 4> support_managers = {status_forbidden, status_forbidden, status_ok, status_ok};
  const std::vector<std::tuple<std::string, nlohmann::json, std::array<Outcome, 4>>> table = {
      {"overview", {}, readers},
      {"users.list", {}, readers},
      {"users.create", {{"username", "fresh"}}, global_only},
      {"users.delete", {{"userId", target("doomed")}}, global_only},
      {"users.set-role", {{"userId", target("promoted")}, {"role", "read_only_admin"}}, global_only},
      {"users.set-status", {{"userId", target("paused")}, {"status", "suspended"}}, global_only},
      {"users.reset-password", {{"userId", target("forgetful")}}, global_only},
      {"users.require-password-change", {{"userId", target("stale")}}, global_only},
      {"users.set-note", {{"userId", target("noted")}, {"notes", "VIP"}}, global_only},
      {"policies.get", {}, readers},
      {"policies.update", {{"maxFileSizeMb", 25}, {"reason", "larger files"}}, global_only},
      {"policies.rollback", {{"version", 1}}, global_only},
      {"flags.list", {}, readers},
      {"flags.upsert", {{"key", "face_detection"}, {"enabled", false}}, global_only},
      {"announcements.list", {}, readers},
      {"announcements.upsert", {{"title", "New"}, {"body", "Text"}}, global_only},
      {"announcements.delete", {{"id", announcement}}, global_only},
      {"releases.list", {}, readers},
      {"releases.upsert", {{"appVersion", "0.3.0"}, {"title", "T"}, {"summary", "S"}}, global_only},
      {"releases.delete", {{"id", release}}, global_only},
      {"audit.list", {}, readers},
      {"support.list", {}, readers},
      {"support.update", {{"id", support}, {"status", "in_progress"}}, support_managers},
      {"privacy.list", {}, readers},
      {"privacy.update", {{"id", privacy}, {"status", "completed"}}, global_only},
  };
  std::set<std::string> covered;
  for (const auto& [operation, arguments, outcomes] : table) {
    covered.insert(operation);
    for (std::size_t r = 0; r < callers.size(); ++r) {
      auto reply = admin(callers[r], operation, arguments);
      EXPECT_EQ(status_of(reply), outcomes[r])
          << callers[r].account.role << " " << operation << " " << (reply ? "" : reply.error().message);
      if (!reply && outcomes[r] == status_forbidden) {
        // Every refusal has this exact message, for each operation and role.
        EXPECT_EQ(reply.error().message, "You do not have permission for this operation.");
      }
    }
  }
  std::set<std::string> offered;
  for (const auto& operation : admin_platform_function().operations) offered.insert(std::string(operation.name));
  // An operation added to the function's list but not to this table fails here.
  EXPECT_EQ(covered, offered) << "every operation is in the table";
}

TEST_P(AdminPlatform, AccountChangesKeepTheGuardsAndEndSessionsWhereAccessEnds) {
  Member second = add_account("second", "global_admin");
  Member user = add_account("user");
  const auto id = [](const Member& m) { return m.account.id; };

  // An admin can neither delete nor demote their own account.
  EXPECT_EQ(status(boss, "users.delete", {{"userId", id(boss)}}), 403u);
  EXPECT_EQ(status(boss, "users.set-role", {{"userId", id(boss)}, {"role", "support_admin"}}), 403u);
  // Setting one's own current role is allowed.
  EXPECT_EQ(status(boss, "users.set-role", {{"userId", id(boss)}, {"role", "global_admin"}}), 200u)
      << "keeping one's own role is no demotion";
  // An unknown role is refused as invalid, an unknown account as not found.
  EXPECT_EQ(status(boss, "users.set-role", {{"userId", id(user)}, {"role", "owner"}}), 400u);
  EXPECT_EQ(status(boss, "users.set-role", {{"userId", "no-such-id"}, {"role", "user"}}), 404u);
  // 2001 characters is one past the note's limit.
  EXPECT_EQ(status(boss, "users.set-note", {{"userId", id(user)}, {"notes", std::string(2001, 'n')}}), 400u);
  // A sign-in name that differs only in case counts as taken.
  EXPECT_EQ(status(boss, "users.create", {{"username", "USER"}}), 409u) << "the same sign-in name";
  EXPECT_EQ(status(boss, "users.create", {{"username", "pat@example.com"}}), 200u);
  // A leading space and upper-case letters still match the address created just before, so it
  // counts as a duplicate.
  EXPECT_EQ(status(boss, "users.create", {{"username", " Pat@Example.com"}}), 409u) << "the same e-mail address";

  EXPECT_EQ(status(boss, "users.set-note", {{"userId", id(user)}, {"notes", "Called about billing"}}), 200u);
  EXPECT_EQ(status(boss, "users.require-password-change", {{"userId", id(user)}}), 200u);
  EXPECT_EQ(status(boss, "users.set-role", {{"userId", id(second)}, {"role", "support_admin"}}), 200u);
  // The demoted admin's next call already carries the new role, and a support admin cannot set
  // roles.
  EXPECT_EQ(config_of(second)["adminAccess"]["role"], "support_admin") << "the next call has the new role";
  EXPECT_EQ(status(second, "users.set-role", {{"userId", id(boss)}, {"role", "user"}}), 403u);

  Member doomed = add_account("doomed");
  submit_privacy_request(doomed, "export");
  EXPECT_EQ(status(boss, "users.delete", {{"userId", id(doomed)}}), 200u);
  // The privacy request stays, tied by account id, but the deleted account's e-mail is no longer
  // in it.
  EXPECT_EQ(rows_of("SELECT 1 FROM privacy_requests WHERE account_id = $1", {id(doomed)}), 1u);
  EXPECT_EQ(rows_of("SELECT 1 FROM privacy_requests WHERE account_email = $1", {doomed.account.email}), 0u);
  // A second delete of the same account finds nothing.
  EXPECT_EQ(status(boss, "users.delete", {{"userId", id(doomed)}}), 404u);
  // The deleted account's access token and refresh token both stop working.
  EXPECT_EQ(status_of(call(doomed, "client-config", nlohmann::json::object())), 401u);
  EXPECT_FALSE(refresh_session(*context, doomed.refresh_token, origin).has_value()) << "its refresh fails";

  const auto users = ok(boss, "users.list")["users"];
  // Four accounts remain: boss, second, user and the account created with the e-mail address.
  ASSERT_EQ(users.size(), 4u);
  for (const auto& listed : users) {
    EXPECT_NE(listed["id"], id(doomed));
    if (listed["id"] == id(user)) {
      EXPECT_EQ(listed["adminNotes"], "Called about billing");
      EXPECT_EQ(listed["mustChangePassword"], true);
    }
  }
  const auto audit = query_rows(
      *database, "SELECT action FROM audit_log WHERE resource_id = $1 AND action LIKE 'users.%'", {id(user)});
  // Two account changes of user are audited: the note and the password-change demand.
  ASSERT_EQ(audit.size(), 2u);
  for (const auto& row : query_rows(*database, "SELECT * FROM audit_log")) {
    // The note's text, "Called about billing", appears in no column of any audit row.
    for (const auto& column : row.columns) EXPECT_EQ(column.value_or("").find("billing"), std::string::npos);
  }
}

TEST_P(AdminPlatform, PolicyChangesAreNewVersionsAndRollbackNeverRewritesHistory) {
  Member member = add_account("member");
  auto first = ok(boss, "policies.get");
  // The store begins with one seeded policy, version 1.
  EXPECT_EQ(first["policy"]["version"], 1);
  EXPECT_EQ(first["policy"]["data_retention_days"], 365);
  ASSERT_EQ(first["history"].size(), 1u);

  EXPECT_EQ(ok(boss, "policies.update",
               {{"maxFileSizeMb", 12.5},
                {"currentTermsVersion", 2},
                {"supportUrl", "https://help.example/"},
                {"reason", "terms v2"}})["version"],
            2);
  // An empty reason is accepted when other fields change.
  ok(boss, "policies.update", {{"maintenanceMode", true}, {"maintenanceMessage", "Back at 10:00"}, {"reason", ""}});
  auto config = config_of(member);
  EXPECT_EQ(config["policy"]["version"], 3);
  // Version 3 carries forward what version 2 set: each version is a full policy.
  EXPECT_EQ(config["policy"]["maxFileSizeMb"], 12.5) << "earlier changes are kept";
  EXPECT_EQ(config["policy"]["currentTermsVersion"], 2);
  EXPECT_EQ(config["policy"]["maintenanceMode"], true);
  EXPECT_EQ(config["policy"]["maintenanceMessage"], "Back at 10:00");

  // Each body has one bad field: a size out of range or not a number, a terms version below 1 or
  // not whole, a non-web URL, a non-boolean mode, a 501-character message, a malformed version
  // text, a reason with nothing to change, and a zero retention.
  const std::vector<nlohmann::json> refused = {
      {{"maxFileSizeMb", 0}},
      {{"maxFileSizeMb", -5}},
      {{"maxFileSizeMb", "20"}},
      {{"maxFileSizeMb", 5000}},
      {{"currentTermsVersion", 0}},
      {{"currentTermsVersion", 1.5}},
      {{"supportUrl", "javascript:alert(1)"}},
      {{"maintenanceMode", "yes"}},
      {{"maintenanceMessage", std::string(501, 'm')}},
      {{"minSupportedAppVersion", "1.0'; DROP TABLE accounts; --"}},
      {{"reason", "nothing else"}},
      {{"dataRetentionDays", 0}},
  };
  for (const auto& body : refused) EXPECT_EQ(status(boss, "policies.update", body), 400u) << body.dump();
  EXPECT_EQ(status(boss, "policies.rollback", {{"version", 99}}), 404u);
  EXPECT_EQ(status(boss, "policies.rollback", {{"version", 0}}), 400u);
  // Still the three versions made above.
  EXPECT_EQ(rows_of("SELECT 1 FROM product_policies"), 3u) << "refusals change nothing";

  // A rollback is a new version, 4, with the values of version 1.
  EXPECT_EQ(ok(boss, "policies.rollback", {{"version", 1}})["version"], 4);
  auto after = ok(boss, "policies.get");
  EXPECT_EQ(after["policy"]["version"], 4);
  // policies.get gives snake_case keys, while client-config gives camelCase ones.
  EXPECT_EQ(after["policy"]["max_file_size_mb"], 20);
  EXPECT_EQ(after["policy"]["maintenance_mode"], false);
  EXPECT_EQ(after["policy"]["current_terms_version"], 1);
  ASSERT_EQ(after["history"].size(), 4u);
  // History is newest first, so index 2 is version 2.
  EXPECT_EQ(after["history"][0]["version"], 4);
  EXPECT_EQ(after["history"][0]["reason"], "Rollback to version 1");
  EXPECT_EQ(after["history"][2]["reason"], "terms v2");
  const auto kept = query_rows(*database,
                               "SELECT max_file_size_mb, maintenance_mode FROM product_policies "
                               "WHERE version = 3");
  EXPECT_EQ(kept[0].number(0), 12.5) << "the rolled-back version stays as it was";
  // A stored true reads as 1 through integer().
  EXPECT_EQ(kept[0].integer(1), 1);
  EXPECT_EQ(config_of(member)["policy"]["maintenanceMode"], false);
}

TEST_P(AdminPlatform, ConcurrentPublishesEachGetTheirOwnVersion) {
  Member second = add_account("second", "global_admin");
  const int each = 40;
  const auto publish = [&](const Member& actor) {
    for (int i = 0; i < each; ++i) {
      // The reason is each admin's e-mail; the sizes 10 to 49 are each valid values.
      auto reply = admin(actor, "policies.update", {{"maxFileSizeMb", 10 + i}, {"reason", actor.account.email}});
      EXPECT_TRUE(reply.has_value()) << reply.error().message;
    }
  };
  std::thread first(publish, boss);
  std::thread other(publish, second);
  first.join();
  other.join();
  const auto versions = query_rows(*database, "SELECT version FROM product_policies ORDER BY version");
  // 81 rows: the seeded version and 40 from each thread, the highest numbered 81, so no publish
  // was lost to the race.
  ASSERT_EQ(versions.size(), 1u + 2 * each);
  EXPECT_EQ(versions.back().integer(0), 1 + 2 * each);
}

TEST_P(AdminPlatform, FlagSwitchesFollowKillSwitchAndAStableRolloutShare) {
  Member member = add_account("member");
  // Four flags are seeded.
  EXPECT_EQ(ok(boss, "flags.list")["flags"].size(), 4u);
  ok(boss, "flags.upsert", {{"key", "face_detection"}, {"enabled", false}});
  // A kill switch turns the feature off without touching its enabled setting.
  ok(boss, "flags.upsert", {{"key", "qr_barcode_scan"}, {"killSwitch", true}});
  auto features = config_of(member)["features"];
  EXPECT_EQ(features["face_detection"], false);
  EXPECT_EQ(features["qr_barcode_scan"], false);
  EXPECT_EQ(features["beautification"], true);
  ok(boss, "flags.upsert", {{"key", "qr_barcode_scan"}, {"killSwitch", false}});
  EXPECT_EQ(config_of(member)["features"]["qr_barcode_scan"], true) << "clearing the kill restores the flag";

  // Refused: below 0, above 100, a fraction and a number given as text.
  for (const nlohmann::json& bad :
       {nlohmann::json(-1), nlohmann::json(101), nlohmann::json(50.5), nlohmann::json("30")}) {
    EXPECT_EQ(status(boss, "flags.upsert", {{"key", "beautification"}, {"rolloutPercentage", bad}}), 400u) << bad;
  }
  EXPECT_EQ(status(boss, "flags.upsert", {{"key", "Bad Key!"}}), 400u);
  // All four seeded flags are still at 100%, so no refused call changed one.
  EXPECT_EQ(rows_of("SELECT 1 FROM feature_flags WHERE rollout_percentage = 100"), 4u);

  auto created = ok(boss, "flags.upsert", {{"key", "dark_mode"}, {"rolloutPercentage", 30}, {"enabled", true}});
  EXPECT_EQ(created["flag"]["name"], "dark_mode");
  EXPECT_EQ(created["flag"]["kill_switch"], false);
  const auto first = config_of(member)["features"]["dark_mode"];
  // The same account gets the same answer on every call.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(config_of(member)["features"]["dark_mode"], first);

  int on = 0;
  const int accounts = 2000;
  auto share = database->transact([&](SqlSession& s) -> Done {
    for (int i = 0; i < accounts; ++i) {
      // 2000 distinct account ids, such as 00000000-0000-4000-8000-100000000000 for i = 0.
      const std::string account = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
      auto once = feature_switches_for(s, account);
      auto again = feature_switches_for(s, account);
      if (!once || !again) return std::unexpected(once ? again.error() : once.error());
      // Two asks within one transaction agree for every account.
      EXPECT_EQ((*once)["dark_mode"], (*again)["dark_mode"]);
      on += (*once)["dark_mode"] == true;
    }
    return {};
  });
  ASSERT_TRUE(share.has_value());
  // With 30% rollout the share of 2000 must lie between 500 and 700.
  EXPECT_GT(on, accounts * 25 / 100);
  EXPECT_LT(on, accounts * 35 / 100);
}

TEST_P(AdminPlatform, OnlyPublishedAnnouncementsAndReleaseNotesReachUsers) {
  Member member = add_account("member");
  std::map<std::string, std::string> ids;
  // One announcement in each state, all with the same banner settings, so only the state differs.
  for (const char* state : {"published", "draft", "scheduled", "archived"}) {
    ids[state] = ok(boss, "announcements.upsert",
                    {{"title", std::string("A ") + state},
                     {"body", "Body"},
                     {"status", state},
                     {"presentation", "banner"},
                     {"important", true}})["id"];
  }
  for (const char* state : {"published", "draft", "archived"}) {
    ok(boss, "releases.upsert",
       {{"appVersion", "1.0.0"},
        {"title", std::string("R ") + state},
        {"summary", "S"},
        {"category", "security"},
        {"status", state}});
  }
  auto config = config_of(member);
  // Only the published announcement and the published release note reach the member.
  ASSERT_EQ(config["announcements"].size(), 1u);
  EXPECT_EQ(config["announcements"][0]["title"], "A published");
  ASSERT_EQ(config["releaseNotes"].size(), 1u);
  EXPECT_EQ(config["releaseNotes"][0]["title"], "R published");

  ASSERT_TRUE(call(member, "user-requests",
                   {{"operation", "mark-announcement"}, {"announcementId", ids["published"]}, {"dismiss", true}}));
  auto listed = ok(boss, "announcements.list")["announcements"];
  ASSERT_EQ(listed.size(), 4u);
  for (const auto& entry : listed) {
    if (entry["id"] == ids["published"]) {
      // The member's dismissal shows as one dismissal in the admin list.
      EXPECT_EQ(entry["dismissCount"], 1);
    }
  }

  // Updating the draft with no status makes it visible, and archiving the published one hides it.
  ok(boss, "announcements.upsert", {{"id", ids["draft"]}, {"title", "Now out"}, {"body", "Body"}});
  ok(boss, "announcements.upsert",
     {{"id", ids["published"]}, {"title", "Old"}, {"body", "Body"}, {"status", "archived"}});
  config = config_of(member);
  ASSERT_EQ(config["announcements"].size(), 1u);
  EXPECT_EQ(config["announcements"][0]["title"], "Now out");

  // Refused: a 161-character title, a 4001-character body, unknown status, unknown target scope,
  // unknown category, an empty summary, a scheduled release, and updates or deletes of unknown
  // ids.
  const std::vector<std::pair<std::string, nlohmann::json>> refused = {
      {"announcements.upsert", {{"title", std::string(161, 't')}, {"body", "B"}}},
      {"announcements.upsert", {{"title", "T"}, {"body", std::string(4001, 'b')}}},
      {"announcements.upsert", {{"title", "T"}, {"body", "B"}, {"status", "live"}}},
      {"announcements.upsert", {{"title", "T"}, {"body", "B"}, {"targetScope", "everyone"}}},
      {"announcements.upsert", {{"id", "no-such-id"}, {"title", "T"}, {"body", "B"}}},
      {"releases.upsert", {{"appVersion", "1"}, {"title", "T"}, {"summary", "S"}, {"category", "misc"}}},
      {"releases.upsert", {{"appVersion", "1"}, {"title", "T"}, {"summary", ""}}},
      {"releases.upsert", {{"appVersion", "1"}, {"title", "T"}, {"summary", "S"}, {"status", "scheduled"}}},
      {"announcements.delete", {{"id", "no-such-id"}}},
      {"releases.delete", {{"id", "no-such-id"}}},
  };
  for (const auto& [operation, body] : refused) {
    // Any client error will do here; the counts below show nothing was written.
    EXPECT_GE(status(boss, operation, body), 400u) << operation << " " << body.dump();
  }
  EXPECT_EQ(rows_of("SELECT 1 FROM announcements"), 4u);
  EXPECT_EQ(rows_of("SELECT 1 FROM release_notes"), 3u);

  EXPECT_EQ(status(boss, "announcements.delete", {{"id", ids["draft"]}}), 200u);
  // Deleting the one visible announcement leaves the member none.
  EXPECT_TRUE(config_of(member)["announcements"].empty());
}

TEST_P(AdminPlatform, SupportRequestsTakeTheGivenStatusAndTheRequesterSeesTheResponse) {
  Member member = add_account("member");
  Member helper = add_account("helper", "support_admin");
  const std::string id = submit_support_request(member);
  // The new request counts as open support.
  EXPECT_EQ(ok(helper, "overview")["metrics"]["openSupportCount"], 1);
  const auto update = [&](nlohmann::json body) {
    body["id"] = id;
    return status(helper, "support.update", body);
  };
  const auto listed_status = [&] { return ok(helper, "support.list")["requests"][0]["status"]; };
  // "closed" is not a status support updates take.
  EXPECT_EQ(update({{"status", "closed"}}), 400u);
  EXPECT_EQ(update({{"status", "resolved"}, {"publicResponse", std::string(2001, 'r')}}), 400u);
  EXPECT_EQ(status(helper, "support.update", {{"id", "no-such-id"}, {"status", "resolved"}}), 404u);
  EXPECT_EQ(update({{"status", "resolved"}, {"publicResponse", "Resolved by Snapveil support."}}), 200u);
  EXPECT_EQ(listed_status(), "resolved");
  // Statuses may go back from resolved to in progress and to open.
  EXPECT_EQ(update({{"status", "in_progress"}}), 200u) << "a resolved request can be taken up again";
  EXPECT_EQ(listed_status(), "in_progress");
  EXPECT_EQ(update({{"status", "open"}}), 200u);
  EXPECT_EQ(listed_status(), "open");
  // A response, once set, is kept by later updates that give none.
  EXPECT_EQ(update({{"status", "resolved"}}), 200u) << "without a new response the last one stays";

  auto mine = call(member, "user-requests", {{"operation", "list-my-requests"}});
  ASSERT_TRUE(mine.has_value());
  EXPECT_EQ((*mine)["support"][0]["status"], "resolved");
  EXPECT_EQ((*mine)["support"][0]["public_response"], "Resolved by Snapveil support.");
  auto listed = ok(helper, "support.list")["requests"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["account_email"], member.account.email);
  EXPECT_EQ(ok(helper, "overview")["metrics"]["openSupportCount"], 0);
  // Four rows, one for each accepted update; the refused ones wrote none.
  EXPECT_EQ(rows_of("SELECT 1 FROM audit_log WHERE action LIKE 'support.update.%'"), 4u);
}

TEST_P(AdminPlatform, PrivacyRequestsExportMetadataAndDeletionAnonymisesTheAccount) {
  Member member = add_account("member");
  submit_support_request(member);
  const std::string export_id = submit_privacy_request(member, "export");
  const std::string deletion_id = submit_privacy_request(member, "deletion");

  auto exported = ok(boss, "privacy.update", {{"id", export_id}, {"status", "completed"}});
  const auto data = exported["export"];
  EXPECT_EQ(data["account"]["email"], member.account.email);
  // The export holds the account, its support request, both privacy requests and the address it
  // signed in from.
  EXPECT_EQ(data["supportRequests"].size(), 1u);
  EXPECT_EQ(data["privacyRequests"].size(), 2u);
  ASSERT_EQ(data["signInAddresses"].size(), 1u);
  EXPECT_EQ(data["signInAddresses"][0]["client_address"], origin.client_address);
  EXPECT_EQ(exported.dump().find("argon2"), std::string::npos) << "no password hash in an export";
  // A completed request cannot be completed again.
  EXPECT_EQ(status(boss, "privacy.update", {{"id", export_id}, {"status", "completed"}}), 409u);
  EXPECT_EQ(status(boss, "privacy.update", {{"id", deletion_id}, {"status", "forgotten"}}), 400u);
  EXPECT_EQ(status(boss, "privacy.update", {{"id", "no-such-id"}, {"status", "completed"}}), 404u);

  EXPECT_EQ(status(boss, "privacy.update", {{"id", deletion_id}, {"status", "completed"}}), 200u);
  const auto account =
      query_rows(*database, "SELECT email, username, account_status FROM accounts WHERE id = $1", {member.account.id});
  ASSERT_EQ(account.size(), 1u);
  // The account row stays but loses its identifying data: the e-mail no longer holds the name, and
  // the username is NULL.
  EXPECT_EQ(account[0].text(0).find("member"), std::string::npos);
  EXPECT_FALSE(account[0].at(1).has_value());
  EXPECT_EQ(account[0].text(2), "closed");
  // The account's support requests, sign-in addresses and privacy requests by e-mail are deleted.
  EXPECT_EQ(rows_of("SELECT 1 FROM support_requests WHERE account_id = $1", {member.account.id}), 0u);
  EXPECT_EQ(rows_of("SELECT 1 FROM sign_in_addresses WHERE account_id = $1", {member.account.id}), 0u);
  EXPECT_EQ(rows_of("SELECT 1 FROM privacy_requests WHERE account_email = $1", {member.account.email}), 0u);
  // The account's sessions end, and its old password no longer signs in.
  EXPECT_EQ(status_of(call(member, "client-config", nlohmann::json::object())), 401u) << "its sessions ended";
  EXPECT_FALSE(sign_in(member.account.email, member.password, origin).has_value());

  auto listed = ok(boss, "privacy.list");
  ASSERT_EQ(listed["requests"].size(), 2u);
  for (const auto& request : listed["requests"]) EXPECT_EQ(request["status"], "completed");
  EXPECT_TRUE(listed["termsAcceptances"].is_array());

  const std::string own = submit_privacy_request(boss, "deletion");
  // An admin cannot complete a deletion of their own account, and the request stays pending.
  EXPECT_EQ(status(boss, "privacy.update", {{"id", own}, {"status", "completed"}}), 403u) << "not one's own account";
  EXPECT_EQ(query_rows(*database, "SELECT status FROM privacy_requests WHERE id = $1", {own})[0].text(0), "pending");
}

TEST_P(AdminPlatform, OverviewCountsAccountsByStatusAndAge) {
  // Accounts made 40 days, 20 days and 0 days before the overview is read.
  add_account("old", "user", false);
  clock.advance_seconds(20 * 24 * 3600);
  Member recent = add_account("recent", "user", false);
  clock.advance_seconds(20 * 24 * 3600);
  Member paused = add_account("paused", "user", false);
  // boss signs in again after the clock has moved 40 days.
  sign_in_again(boss);
  ok(boss, "users.set-status", {{"userId", paused.account.id}, {"status", "suspended"}});
  ok(boss, "users.set-status", {{"userId", recent.account.id}, {"status", "closed"}});
  ok(boss, "announcements.upsert", {{"title", "Hello"}, {"body", "B"}, {"status", "draft"}});
  // One second later, so the release's audit entry is the newest.
  clock.advance_seconds(1);
  ok(boss, "releases.upsert", {{"appVersion", "2.1.0"}, {"title", "Big"}, {"summary", "S"}});

  auto overview = ok(boss, "overview");
  const auto& m = overview["metrics"];
  // Four accounts: boss, old, recent and paused. Only paused is new today or this week; recent
  // also falls within the month.
  EXPECT_EQ(m["totalUsers"], 4);
  EXPECT_EQ(m["newUsersToday"], 1);
  EXPECT_EQ(m["newUsersWeek"], 1);
  EXPECT_EQ(m["newUsersMonth"], 2);
  // boss and old stay active.
  EXPECT_EQ(m["activeAccounts"], 2);
  EXPECT_EQ(m["suspendedAccounts"], 1);
  EXPECT_EQ(m["closedAccounts"], 1);
  EXPECT_EQ(m["maintenanceMode"], false);
  EXPECT_EQ(m["appVersion"], "2.1.0");
  EXPECT_EQ(overview["recentAudit"][0]["action"], "releases.upsert");
  EXPECT_EQ(overview["recentAnnouncements"][0]["title"], "Hello");
  EXPECT_EQ(overview["recentReleases"][0]["app_version"], "2.1.0");
}

TEST_P(AdminPlatform, AuditListIsNewestFirstInBoundedPages) {
  for (int i = 0; i < 5; ++i) {
    // A second apart, so each audit entry's time differs and the order is strict.
    clock.advance_seconds(1);
    ok(boss, "flags.upsert", {{"key", "beautification"}, {"rolloutPercentage", 10 * i}});
  }
  auto page = ok(boss, "audit.list", {{"limit", 2}});
  ASSERT_EQ(page["auditLogs"].size(), 2u);
  EXPECT_EQ(page["hasMore"], true);
  EXPECT_GT(page["auditLogs"][0]["created_at"], page["auditLogs"][1]["created_at"]);
  // The next page starts where the first ended and is older.
  auto next = ok(boss, "audit.list", {{"limit", 2}, {"offset", page["nextOffset"]}});
  EXPECT_LT(next["auditLogs"][0]["created_at"], page["auditLogs"][1]["created_at"]);
  auto all = ok(boss, "audit.list");
  // Without a limit, one page holds every audit row.
  EXPECT_EQ(all["hasMore"], false);
  EXPECT_EQ(all["auditLogs"].size(), rows_of("SELECT 1 FROM audit_log"));
  EXPECT_EQ(all["auditLogs"][0]["correlation_id"], "test-correlation");
  for (const nlohmann::json& bad : {nlohmann::json(0), nlohmann::json(501), nlohmann::json("2")}) {
    // A limit of 0 or 501, or given as text, is refused; so is a negative offset.
    EXPECT_EQ(status(boss, "audit.list", {{"limit", bad}}), 400u) << bad;
  }
  EXPECT_EQ(status(boss, "audit.list", {{"offset", -1}}), 400u);
}

SERVICE_TEST_BACKENDS(AdminPlatform);

}  // namespace
}  // namespace snapveil::service::testing
