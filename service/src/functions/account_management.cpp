/*
 * Handlers for listing, creating, resetting and changing the status of managed accounts. Each
 * reads its body with the json_fields checks and passes the work to account_admin. Create and
 * reset rely on prepare_temporary_password having run first, which puts the temporary password and
 * its hash into call.prepared.
 */
#include "functions/account_management.h"

#include "accounts/account_admin.h"
#include "common/json_fields.h"

namespace snapveil::service {
namespace {

// Target ids must be 1 to 64 units long; both reset and set-status use this check.
Result<std::string> target_id(const nlohmann::json& body) { return text_field(body, "userId", {1, 64}); }

}  // namespace

Result<PreparedWork> prepare_temporary_password(const ServiceContext& context, const Caller&, const nlohmann::json&) {
  auto temporary = new_temporary_password(context.settings.password_cost);
  if (!temporary) return std::unexpected(temporary.error());
  // The replaced-hash slot stays empty, because a create or a reset compares no earlier password.
  return PreparedWork{std::move(temporary->password), std::move(temporary->hash), {}};
}

Result<FunctionReply> list_managed_accounts(FunctionCall& call) {
  auto accounts = list_accounts(call.session);
  if (!accounts) return std::unexpected(accounts.error());
  auto users = nlohmann::ordered_json::array();
  for (const auto& account : *accounts) users.push_back(managed_account_json(account));
  // No audit entry is made, since reading the list changes nothing.
  return FunctionReply{{{"users", std::move(users)}}, std::nullopt};
}

Result<FunctionReply> create_managed_account(FunctionCall& call) {
  // email is read only when username is absent, so a body with both uses username.
  const bool has_email = call.body.contains("email") && !call.body.contains("username");
  auto name = text_field(call.body, has_email ? "email" : "username", {1, 254});
  if (!name) return std::unexpected(name.error());
  // A missing role gives user, and anything outside the four listed roles is refused.
  auto role = choice_field(call.body, "role", {"user", "read_only_admin", "support_admin", "global_admin"}, "user");
  if (!role) return std::unexpected(role.error());
  auto created = create_account(call.session, *name, *role, {call.prepared.password, call.prepared.password_hash},
                                call.context.clock());
  if (!created) return std::unexpected(created.error());
  return FunctionReply{
      {{"user", managed_account_json(created->account)}, {"temporaryPassword", created->temporary_password}},
      AuditEntry{"users.create", "account", created->account.id}};
}

Result<FunctionReply> reset_managed_password(FunctionCall& call) {
  auto id = target_id(call.body);
  if (!id) return std::unexpected(id.error());
  if (auto reset =
          reset_account_password(call.session, call.caller.actor(), *id,
                                 {call.prepared.password, call.prepared.password_hash}, call.context.now_text());
      !reset) {
    return std::unexpected(reset.error());
  }
  // The plain temporary password is returned to the admin in the reply.
  return FunctionReply{{{"temporaryPassword", call.prepared.password}},
                       AuditEntry{"users.reset-password", "account", *id}};
}

Result<FunctionReply> set_managed_status(FunctionCall& call) {
  auto id = target_id(call.body);
  if (!id) return std::unexpected(id.error());
  auto status = choice_field(call.body, "status", {"active", "suspended", "closed"});
  if (!status) return std::unexpected(status.error());
  auto reason = text_field(call.body, "reason", {0, 500, false});
  if (!reason) return std::unexpected(reason.error());
  if (auto changed = set_account_status(call.session, call.caller.actor(), *id, *status, call.context.now_text());
      !changed) {
    return std::unexpected(changed.error());
  }
  // The audit action carries the new status, for example users.set-status.suspended.
  return FunctionReply{{{"ok", true}}, AuditEntry{"users.set-status." + *status, "account", *id}};
}

}  // namespace snapveil::service
