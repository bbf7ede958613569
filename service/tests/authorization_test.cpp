// Who may call what: every kind of caller against every function operation, and the
// guards of account status changes.

#include "auth/access_tokens.h"
#include "http/endpoints.h"
#include "service_fixture.h"

namespace snapveil::service::testing {
namespace {

using Authorization = ServiceTest;

// Values are HTTP status codes; the enum's underlying type is unsigned, so entries compare
// directly with `status_of` results and with literals such as `403u` below.
enum Outcome : unsigned { status_ok = 200, status_invalid = 400, status_unauthenticated = 401, status_forbidden = 403 };

TEST_P(Authorization, EachCallerGetsExactlyTheOperationsItsRoleAllows) {
  // This account is the subject of the reset-password and set-status rows; each set-status row
  // sets it to "active", so the same row can run once per role without the target's state
  // drifting.
  Member target = add_account("target", "user", false);
  // Maps each kind of caller to the Authorization value it sends; "no token" sends the empty
  // string.
  const std::map<std::string, std::string> callers = {
      {"user", add_account("plain").bearer()},
      {"read_only_admin", add_account("reader", "read_only_admin").bearer()},
      {"support_admin", add_account("helper", "support_admin").bearer()},
      {"global_admin", add_account("boss", "global_admin").bearer()},
      {"suspended",
       [&] {
         Member m = add_account("paused");
         // The token is minted before the status change, so it stays well formed and only the
         // account's status differs from an ordinary user.
         query_rows(*database, "UPDATE accounts SET account_status = 'suspended' WHERE id = $1", {m.account.id});
         return m.bearer();
       }()},
      {"deleted",
       [&] {
         Member m = add_account("erased");
         // The row is deleted after its token was taken, leaving a token whose account no longer
         // exists.
         query_rows(*database, "DELETE FROM accounts WHERE id = $1", {m.account.id});
         return m.bearer();
       }()},
      {"no token", ""},
      {"anonymous key", "Bearer " + make_anon_key(kTestSecret, context->now_seconds())},
  };
  struct Row {
    std::string function;
    nlohmann::json body;
    // user, read_only_admin, support_admin, global_admin
    std::array<Outcome, 4> by_role;
  };
  // Each row's `by_role` follows the order of `roles` below. For support.update and
  // policies.update, a role that passes the permission check gets 400 because the body carries
  // only the operation, so permission is checked before the arguments.
  const std::vector<Row> table = {
      {"account-action",
       {{"operation", "accept-terms"}, {"termsVersion", 1}},
       {status_ok, status_ok, status_ok, status_ok}},
      {"client-config", nlohmann::json::object(), {status_ok, status_ok, status_ok, status_ok}},
      {"user-requests", {{"operation", "list-my-requests"}}, {status_ok, status_ok, status_ok, status_ok}},
      {"user-requests",
       {{"operation", "submit-privacy-request"}, {"requestType", "export"}},
       {status_ok, status_ok, status_ok, status_ok}},
      {"admin-users", {{"operation", "list"}}, {status_forbidden, status_ok, status_ok, status_ok}},
      {"admin-users",
       {{"operation", "create"}, {"username", "newbie"}},
       {status_forbidden, status_forbidden, status_forbidden, status_ok}},
      {"admin-users",
       {{"operation", "reset-password"}, {"userId", target.account.id}},
       {status_forbidden, status_forbidden, status_forbidden, status_ok}},
      {"admin-users",
       {{"operation", "set-status"}, {"userId", target.account.id}, {"status", "active"}},
       {status_forbidden, status_forbidden, status_forbidden, status_ok}},
      {"admin-platform", {{"operation", "users.list"}}, {status_forbidden, status_ok, status_ok, status_ok}},
      {"admin-platform", {{"operation", "audit.list"}}, {status_forbidden, status_ok, status_ok, status_ok}},
      {"admin-platform",
       {{"operation", "support.update"}},
       {status_forbidden, status_forbidden, status_invalid, status_invalid}},
      {"admin-platform",
       {{"operation", "policies.update"}},
       {status_forbidden, status_forbidden, status_forbidden, status_invalid}},
  };
  // This order must match the comment inside `Row`: index 2, "support_admin", reads `by_role[2]`.
  const std::array<std::string, 4> roles = {"user", "read_only_admin", "support_admin", "global_admin"};
  for (const auto& row : table) {
    for (std::size_t r = 0; r < roles.size(); ++r) {
      // For example, the admin-users create row with r = 2 expects `by_role[2]`,
      // `status_forbidden`.
      EXPECT_EQ(status_of(call(callers.at(roles[r]), row.function, row.body)), row.by_role[r])
          << roles[r] << " " << row.function << " " << row.body.dump();
    }
    // On every row, a suspended account is authenticated but refused, whatever the table allows an
    // ordinary user.
    EXPECT_EQ(status_of(call(callers.at("suspended"), row.function, row.body)), status_forbidden) << row.function;
    // Callers with no live identity are turned away as unauthenticated before any role is looked
    // at.
    for (const char* who : {"deleted", "no token", "anonymous key"}) {
      EXPECT_EQ(status_of(call(callers.at(who), row.function, row.body)), status_unauthenticated)
          << who << " " << row.function;
    }
  }
  // Outside the functions, a suspended account may read its own user record and profile row, which
  // tell it its status.
  for (const auto& [who, expected] :
       std::vector<std::pair<std::string, unsigned>>{{"user", status_ok},
                                                     {"suspended", status_ok},
                                                     {"deleted", status_unauthenticated},
                                                     {"no token", status_unauthenticated}}) {
    EXPECT_EQ(user_endpoint(*context, callers.at(who), origin).status, expected) << who;
    EXPECT_EQ(profile_endpoint(*context, {{"select", "account_status"}}, callers.at(who), "", origin).status, expected)
        << who;
  }
}

TEST_P(Authorization, RefusedPermissionIsAuditedAndChangesNothing) {
  Member reader = add_account("reader", "read_only_admin");
  Member target = add_account("target", "user", false);
  auto refused =
      call(reader, "admin-users", {{"operation", "set-status"}, {"userId", target.account.id}, {"status", "closed"}});
  EXPECT_EQ(status_of(refused), 403u);
  // The target was created active, so reading "active" shows the refused call wrote nothing.
  EXPECT_EQ(query_rows(*database, "SELECT account_status FROM accounts WHERE id = $1", {target.account.id})[0].text(0),
            "active");
  // Exactly one audit row: the refusal itself is logged as a permission denial.
  EXPECT_EQ(query_rows(*database, "SELECT 1 FROM audit_log WHERE action = 'permission_denied'").size(), 1u);
}

TEST_P(Authorization, StatusChangesKeepSelfAndTheLastGlobalAdmin) {
  Member boss = add_account("boss", "global_admin");
  // A second global admin exists so that boss is not yet the last one when the test starts.
  Member second = add_account("second", "global_admin");
  const auto set_status = [&](const Member& actor, const Member& target, const char* status) {
    return status_of(
        call(actor, "admin-users", {{"operation", "set-status"}, {"userId", target.account.id}, {"status", status}}));
  };
  EXPECT_EQ(set_status(boss, boss, "suspended"), 403u) << "nobody suspends themselves";
  EXPECT_EQ(set_status(boss, boss, "active"), 200u) << "a no-op on oneself is fine";
  // After this, boss is the only active global admin.
  EXPECT_EQ(set_status(boss, second, "suspended"), 200u);
  EXPECT_EQ(set_status(boss, boss, "closed"), 403u) << "still oneself, and now the last active global admin";
  EXPECT_EQ(set_status(boss, second, "active"), 200u);
  // An unknown target id yields 404 rather than a permission or validation error.
  EXPECT_EQ(status_of(call(boss, "admin-users",
                           {{"operation", "set-status"}, {"userId", "no-such-id"}, {"status", "closed"}})),
            404u);
  // A status outside the accepted ones yields 400.
  EXPECT_EQ(set_status(boss, second, "retired"), 400u);
  const auto audit = query_rows(*database,
                                "SELECT action, actor_email, actor_role, resource_type, resource_id FROM "
                                "audit_log WHERE action LIKE 'users.set-status%' ORDER BY created_at");
  ASSERT_EQ(audit.size(), 3u) << "one row per change made, none for refusals";
  EXPECT_EQ(audit[1].text(0), "users.set-status.suspended");
  EXPECT_EQ(audit[1].text(1), "boss@snapveil.invalid");
  EXPECT_EQ(audit[1].text(2), "global_admin");
  EXPECT_EQ(audit[1].text(4), second.account.id);
}

// Runs every Authorization test once per back end.
SERVICE_TEST_BACKENDS(Authorization);

}  // namespace
}  // namespace snapveil::service::testing
