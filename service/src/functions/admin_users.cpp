// admin-users: the account list and changes behind the account state's administrative members.

#include "functions/account_management.h"
#include "functions/function_list.h"
#include "store/text_records.h"

namespace snapveil::service {
namespace {

// Adds the 50 newest audit_log rows, newest first, under "activity" in the managed-account list.
// If either read fails, that failure is returned and no partial list is sent.
Result<FunctionReply> list_with_activity(FunctionCall& call) {
  auto reply = list_managed_accounts(call);
  if (!reply) return reply;
  auto rows = call.session.query(
      "SELECT id, created_at, actor_email, actor_role, action, resource_type, resource_id FROM audit_log "
      "ORDER BY created_at DESC LIMIT 50");
  if (!rows) return std::unexpected(rows.error());
  reply->body["activity"] =
      text_records(*rows, {"id", "created_at", "actor_email", "actor_role", "action", "resource_type", "resource_id"});
  return reply;
}

}  // namespace

// Uses the same handlers as admin-platform. Only "list" reads; create, reset-password and
// set-status run in writing transactions, and the first two have their temporary password prepared
// first.
ServiceFunction admin_users_function() {
  return {
      "admin-users",
      {{"list", "users.read", list_with_activity, Access::read},
       {.name = "create", .permission = "*", .handler = create_managed_account, .prepare = prepare_temporary_password},
       {.name = "reset-password",
        .permission = "*",
        .handler = reset_managed_password,
        .prepare = prepare_temporary_password},
       {"set-status", "*", set_managed_status}}};
}

}  // namespace snapveil::service
