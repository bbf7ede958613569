// The service functions' own rules: passwords, terms, requests, announcements, configuration.

#include "auth/caller.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

using Functions = ServiceTest;

// Concatenates `unit` `times` times, so the result's length is `unit.size() * times` bytes. For
// example, the four-byte `emoji` repeated 6 times gives 24 bytes. A count of zero or less gives an
// empty string.
std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// The accepted length is 12 to 128 UTF-16 units, counted in units and not bytes or code points.
// The new password must also differ from the current one, and the current password must match.
TEST_P(Functions, TemporaryPasswordChangeChecksLengthInUtf16UnitsAndDifference) {
  Member member = add_account("pat");
  const auto change = [&](const std::string& current, const std::string& fresh) {
    return status_of(
        call(member, "account-action",
             {{"operation", "change-temporary-password"}, {"currentPassword", current}, {"newPassword", fresh}}));
  };
  const std::string emoji = "\xF0\x9F\x94\x92";  // one code point, two UTF-16 units
  // Eleven ASCII characters is one unit short of the minimum of 12.
  EXPECT_EQ(change(member.password, repeat("a", 11)), 400u);
  // 129 characters is one unit past the maximum of 128.
  EXPECT_EQ(change(member.password, repeat("a", 129)), 400u);
  // Five two-unit code points plus one ASCII unit gives 11 units. That is 21 bytes, so a check
  // that counted bytes would wrongly accept it.
  EXPECT_EQ(change(member.password, repeat(emoji, 5) + "a"), 400u) << "11 units";
  // 65 code points of two units each is 260 bytes. It is refused as 130 units, though it is only
  // 65 code points.
  EXPECT_EQ(change(member.password, repeat(emoji, 65)), 400u) << "130 units";
  // A new password equal to the current one is refused even though its length is valid.
  EXPECT_EQ(change(member.password, member.password), 400u);
  EXPECT_EQ(change("not-the-temporary-one", repeat("b", 12)), 400u);
  // A number where a string is expected is refused, not converted.
  EXPECT_EQ(
      status_of(call(
          member, "account-action",
          {{"operation", "change-temporary-password"}, {"currentPassword", member.password}, {"newPassword", 12}})),
      400u);

  Member other_session = member;
  sign_in_again(other_session);
  // Six two-unit code points is 24 bytes but exactly 12 units, which is the minimum that passes.
  const std::string chosen = repeat(emoji, 6);  // exactly 12 units
  EXPECT_EQ(change(member.password, chosen), 200u);
  EXPECT_EQ(change(chosen, repeat("c", 128)), 400u) << "nothing temporary left to replace";
  EXPECT_FALSE(authenticate(*context, other_session.bearer()).has_value()) << "other sessions end";
  EXPECT_TRUE(authenticate(*context, member.bearer()).has_value());
  // Updating the stored password before signing in again proves the chosen password now signs in.
  member.password = chosen;
  sign_in_again(member);
  const auto profile =
      query_rows(*database, "SELECT must_change_password FROM accounts WHERE id = $1", {member.account.id});
  EXPECT_EQ(profile[0].integer(0), 0);
  // Exactly one audit row, although six changes were refused earlier. So a refused change logs no
  // `account.password_changed` entry.
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM audit_log WHERE action = 'account.password_changed'").size(), 1u);
}

// Only whole JSON integers from 1 up to `current_terms_version` are accepted. Zero, versions above
// the current one, strings, fractions and null all get 400.
TEST_P(Functions, TermsAcceptOnlyVersionsUpToTheCurrentOne) {
  Member member = add_account("terry");
  const auto accept = [&](const nlohmann::json& version) {
    return status_of(call(member, "account-action", {{"operation", "accept-terms"}, {"termsVersion", version}}));
  };
  EXPECT_EQ(accept(0), 400u);
  EXPECT_EQ(accept(2), 400u);
  EXPECT_EQ(accept("1"), 400u);
  EXPECT_EQ(accept(1.5), 400u);
  EXPECT_EQ(accept(nullptr), 400u);
  EXPECT_EQ(accept(1), 200u);
  // Raising the current version to 3 makes 2 and 3 valid. This lets the test show that accepting 2
  // after 3 leaves the stored 3 in place.
  query_rows(*database, "UPDATE product_policies SET current_terms_version = 3");
  EXPECT_EQ(accept(3), 200u);
  EXPECT_EQ(accept(2), 200u) << "an older version is accepted but never lowers the record";
  EXPECT_EQ(query_rows(*database, "SELECT terms_accepted_version FROM accounts WHERE id = $1", {member.account.id})[0]
                .integer(0),
            3);
}

// A support request's subject must be 3 to 160 characters and its message 10 to 4000. Its category
// must be a known string and `appVersion` must be present. The listing returns only the caller's
// own requests.
TEST_P(Functions, SupportAndPrivacyRequestsAreCheckedStoredAndListedForTheirOwnerOnly) {
  Member member = add_account("sue");
  Member stranger = add_account("stan");
  const nlohmann::json good = {{"operation", "submit-support"},
                               {"category", "bug"},
                               {"subject", "abc"},
                               {"message", "0123456789"},
                               {"appVersion", "0.1.0"}};
  // Each case is one field set to one value, with the status that value must produce.
  const struct {
    const char* field;
    nlohmann::json value;
    unsigned status;
  } cases[] = {
      {"subject", "ab", 400},
      {"subject", repeat("s", 160), 200},
      {"subject", repeat("s", 161), 400},
      {"subject", "   ", 200},
      {"message", "012345678", 400},
      {"message", repeat("m", 4001), 400},
      {"category", "complaint", 400},
      {"category", 7, 400},
      {"appVersion", nullptr, 400},
      {"subject", "x'); DROP TABLE support_requests; --", 200},
  };
  for (const auto& c : cases) {
    // Each case starts from the valid body and changes a single field. This way the status
    // reflects that field alone.
    nlohmann::json body = good;
    body[c.field] = c.value;
    EXPECT_EQ(status_of(call(member, "user-requests", body)), c.status) << c.field << " " << c.value.dump();
  }
  EXPECT_EQ(status_of(call(
                member, "user-requests",
                {{"operation", "submit-privacy-request"}, {"requestType", "deletion"}, {"notes", repeat("n", 1001)}})),
            400u);
  EXPECT_EQ(
      status_of(call(member, "user-requests", {{"operation", "submit-privacy-request"}, {"requestType", "forget-me"}})),
      400u);
  EXPECT_EQ(
      status_of(call(member, "user-requests", {{"operation", "submit-privacy-request"}, {"requestType", "deletion"}})),
      200u);
  // The stranger's request is accepted but must not appear in the member's listing below.
  EXPECT_EQ(status_of(call(stranger, "user-requests", good)), 200u);

  auto mine = call(member, "user-requests", {{"operation", "list-my-requests"}});
  ASSERT_TRUE(mine.has_value());
  // Three is the number of accepted cases in the table: 160 characters, three spaces, and the
  // quoted text. The stranger's request is not counted. The one privacy request is the `deletion`
  // with no notes, since over-long notes and unknown types were refused.
  ASSERT_EQ((*mine)["support"].size(), 3u);
  EXPECT_EQ((*mine)["privacy"].size(), 1u);
  bool hostile_kept = false;
  for (const auto& request : (*mine)["support"]) {
    EXPECT_EQ(request["status"], "open");
    EXPECT_EQ(request["public_response"], "");
    hostile_kept |= request["subject"] == "x'); DROP TABLE support_requests; --";
  }
  EXPECT_TRUE(hostile_kept);

  // Setting the kill switch of `support_feedback` turns the same valid body into a 403 with a
  // fixed message.
  query_rows(*database, "UPDATE feature_flags SET kill_switch = 1 WHERE key = 'support_feedback'");
  auto paused = call(member, "user-requests", good);
  ASSERT_FALSE(paused.has_value());
  EXPECT_EQ(paused.error().status, 403u);
  EXPECT_EQ(paused.error().message, "Support submissions are currently paused by the administrator.");
}

// Announcement visibility follows status and targeting. Feature flags follow the kill switch and
// rollout percentage. `adminAccess` appears only for an admin role.
TEST_P(Functions, ClientConfigCarriesPolicySwitchesAnnouncementFlagsAndAdminAccessOnlyForAdmins) {
  Member member = add_account("una");
  Member other = add_account("otto");
  Member reader = add_account("rita", "read_only_admin");
  const auto add_announcement = [&](const std::string& id, const std::string& status, const std::string& scope) {
    // The day digit in the timestamp is the id's length: `a1` gives 2, while `draft` and `aimed`
    // give 5.
    query_rows(*database,
               "INSERT INTO announcements VALUES ($1, 'Title', 'Body', $2, 'banner', $3, 1, $4, NULL, 't', 't')",
               {id, status, scope, "2026-01-0" + std::to_string(id.size()) + "T00:00:00Z"});
  };
  add_announcement("a1", "published", "all");
  add_announcement("draft", "draft", "all");
  // Scope `users` plus the target row below makes `aimed` visible only to `other`.
  add_announcement("aimed", "published", "users");
  query_rows(*database, "INSERT INTO announcement_targets VALUES ('aimed', $1)", {other.account.id});
  query_rows(*database, "UPDATE feature_flags SET kill_switch = 1 WHERE key = 'face_detection'");
  query_rows(*database, "UPDATE feature_flags SET rollout_percentage = 0 WHERE key = 'beautification'");

  const auto mark = [&](const std::string& id, bool dismiss) {
    return status_of(call(member, "user-requests",
                          {{"operation", "mark-announcement"}, {"announcementId", id}, {"dismiss", dismiss}}));
  };
  // A draft, an announcement aimed at another account, and an unknown id all get 404. So marking
  // never reveals which of these cases applies.
  EXPECT_EQ(mark("draft", false), 404u);
  EXPECT_EQ(mark("aimed", false), 404u) << "aimed at another account";
  EXPECT_EQ(mark("nope", true), 404u);
  EXPECT_EQ(mark("a1", false), 200u);

  auto config = call(member, "client-config", nlohmann::json::object());
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ((*config)["policy"]["currentTermsVersion"], 1);
  EXPECT_EQ((*config)["policy"]["maxFileSizeMb"], 20);
  // Face detection is off because of its kill switch, and beautification is off because of a
  // rollout of 0. The untouched `qr_barcode_scan` stays on.
  EXPECT_EQ((*config)["features"]["face_detection"], false);
  EXPECT_EQ((*config)["features"]["beautification"], false);
  EXPECT_EQ((*config)["features"]["qr_barcode_scan"], true);
  EXPECT_FALSE(config->contains("adminAccess"));
  ASSERT_EQ((*config)["announcements"].size(), 1u);
  EXPECT_EQ((*config)["announcements"][0]["read"], true);
  EXPECT_EQ((*config)["announcements"][0]["dismissed"], false);
  EXPECT_TRUE((*config)["releaseNotes"].is_array());

  // Dismissing keeps the announcement in the list and sets `dismissed` on it.
  EXPECT_EQ(mark("a1", true), 200u);
  EXPECT_EQ((*call(member, "client-config", nlohmann::json::object()))["announcements"][0]["dismissed"], true);
  auto others = call(other, "client-config", nlohmann::json::object());
  // `other` sees `a1` and its targeted `aimed`. The member's read mark on `a1` is per account, so
  // `other`'s entry is still unread.
  EXPECT_EQ((*others)["announcements"].size(), 2u);
  EXPECT_EQ((*others)["announcements"][1]["read"], false);

  auto admin = call(reader, "client-config", nlohmann::json::object());
  // `rita`, created as `read_only_admin`, gets an `adminAccess` block with her role and nine
  // permissions.
  EXPECT_EQ((*admin)["adminAccess"]["role"], "read_only_admin");
  EXPECT_EQ((*admin)["adminAccess"]["permissions"].size(), 9u);
}

/** Counts the units of work run on the database it wraps. */
class CountingDatabase final : public Database {
 public:
  // Keeps a reference to `inner`, so the wrapped database must outlive this object.
  explicit CountingDatabase(Database& inner) : inner_(inner) {}
  // Each of the three transaction entry points adds one to `units`, then delegates unchanged.
  Done transact_by(Deadline deadline, const std::function<Done(SqlSession&)>& work, Access access) override {
    ++units;
    return inner_.transact_by(deadline, work, access);
  }
  Done transact(const std::function<Done(SqlSession&)>& work, Access access) override {
    ++units;
    return inner_.transact(work, access);
  }
  Done transact_briefly(std::chrono::milliseconds brief, const std::function<Done(SqlSession&)>& work) override {
    ++units;
    return inner_.transact_briefly(brief, work);
  }
  // Index building passes through without being counted, as it is not a unit of work under test.
  Done build_index(std::string_view name, std::string_view definition, const SchemaReport& report) override {
    return inner_.build_index(name, definition, report);
  }
  // Public so the test can read the count directly after the call.
  int units = 0;

 private:
  Database& inner_;
};

TEST_P(Functions, ClientConfigIsOneTransactionWithTheCallersCheck) {
  Member member = add_account("ursula");
  CountingDatabase counting(*database);
  // A context built over the counter with the fixture's settings and clock. This routes every
  // database unit of the call, including the bearer check, through the count.
  ServiceContext counted{counting, context->settings, clock.clock()};
  auto config =
      complete(call_function(counted, "client-config", member.bearer(), nlohmann::json::object(), origin), pause);
  ASSERT_TRUE(config.has_value()) << config.error().message;
  // One unit means authenticating the caller and building the config happen in a single
  // transaction.
  EXPECT_EQ(counting.units, 1);
}

// An unknown function name gets 404. An unknown or missing operation, a non-string operation, a
// body that is not an object, and a non-boolean `dismiss` all get 400.
TEST_P(Functions, UnknownNamesAndBadBodiesAreRefusedPlainly) {
  Member member = add_account("val");
  EXPECT_EQ(status_of(call(member, "no-such-function", nlohmann::json::object())), 404u);
  EXPECT_EQ(status_of(call(member, "user-requests", {{"operation", "delete-everything"}})), 400u);
  EXPECT_EQ(status_of(call(member, "user-requests", nlohmann::json::object())), 400u);
  EXPECT_EQ(status_of(call(member, "user-requests", {{"operation", 3}})), 400u);
  EXPECT_EQ(status_of(call(member, "client-config", nlohmann::json::array())), 400u);
  EXPECT_EQ(status_of(call(member, "user-requests",
                           {{"operation", "mark-announcement"}, {"announcementId", "x"}, {"dismiss", "yes"}})),
            400u);
}

TEST_P(Functions, AdministratorsCreateConfirmedAccountsThatMustChangeTheirPassword) {
  Member boss = add_account("boss", "global_admin");
  // The username is trimmed and lowercased: `  NewHire ` becomes `newhire`, with the email built
  // from it.
  auto created = call(boss, "admin-users", {{"operation", "create"}, {"username", "  NewHire "}, {"role", "user"}});
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ((*created)["user"]["email"], "newhire@snapveil.invalid");
  const std::string password = (*created)["temporaryPassword"];
  // At least 16 characters. This also keeps the search for it in the audit log below meaningful.
  EXPECT_GE(password.size(), 16u);
  auto session = sign_in("newhire", password, origin);
  ASSERT_TRUE(session.has_value());
  EXPECT_TRUE((*session)["user"]["email_confirmed_at"].is_string());
  // `newhire` collides with the normalized name created above, giving 409 rather than a new
  // account.
  EXPECT_EQ(status_of(call(boss, "admin-users", {{"operation", "create"}, {"username", "newhire"}})), 409u);
  for (const char* bad : {"", "has space", "semi;colon", "x@y", "a@b.c'--"}) {
    EXPECT_EQ(status_of(call(boss, "admin-users", {{"operation", "create"}, {"username", bad}})), 400u) << bad;
  }
  EXPECT_EQ(status_of(call(boss, "admin-users", {{"operation", "create"}, {"username", "x"}, {"role", "owner"}})),
            400u);
  auto list = call(boss, "admin-users", {{"operation", "list"}});
  // Two users: `boss` and `newhire`.
  EXPECT_EQ((*list)["users"].size(), 2u);
  EXPECT_FALSE((*list)["activity"].empty());
  // No column of any audit row may contain the temporary password. Null columns are compared as
  // empty strings.
  for (const auto& row : query_rows(*database, "SELECT * FROM audit_log")) {
    for (const auto& column : row.columns) EXPECT_EQ(column.value_or("").find(password), std::string::npos);
  }
}

SERVICE_TEST_BACKENDS(Functions);

}  // namespace
}  // namespace snapveil::service::testing
