// users.*: the changes the console makes to one account beyond creation, status and reset.

#include "accounts/account_changes.h"
#include "common/json_fields.h"
#include "functions/admin/admin_operations.h"

namespace snapveil::service {
namespace {

// Every operation here names its account by userId, 1 to 64 characters.
Result<std::string> target_id(const nlohmann::json& body) { return text_field(body, "userId", {1, 64}); }

// Every reply here is just {"ok": true}, audited against the account id.
FunctionReply changed(std::string action, const std::string& id) {
  return FunctionReply{{{"ok", true}}, AuditEntry{std::move(action), "account", id}};
}

}  // namespace

Result<FunctionReply> delete_managed_account(FunctionCall& call) {
  auto id = target_id(call.body);
  if (!id) return std::unexpected(id.error());
  // Checks on the target and on the caller's actor are left to delete_account; this only validates
  // the id and records the audit entry.
  if (auto deleted = delete_account(call.session, call.caller.actor(), *id); !deleted) {
    return std::unexpected(deleted.error());
  }
  return changed("users.delete", *id);
}

Result<FunctionReply> set_managed_role(FunctionCall& call) {
  auto id = target_id(call.body);
  if (!id) return std::unexpected(id.error());
  // Only these four roles are accepted; set_account_role does the change itself.
  auto role = choice_field(call.body, "role", {"user", "read_only_admin", "support_admin", "global_admin"});
  if (!role) return std::unexpected(role.error());
  if (auto set = set_account_role(call.session, call.caller.actor(), *id, *role, call.context.now_text()); !set) {
    return std::unexpected(set.error());
  }
  // The role is part of the action, for example "users.set-role.support_admin".
  return changed("users.set-role." + *role, *id);
}

Result<FunctionReply> require_managed_password_change(FunctionCall& call) {
  auto id = target_id(call.body);
  if (!id) return std::unexpected(id.error());
  if (auto set = require_password_change(call.session, call.caller.actor(), *id, call.context.now_text()); !set) {
    return std::unexpected(set.error());
  }
  return changed("users.require-password-change", *id);
}

Result<FunctionReply> set_managed_note(FunctionCall& call) {
  auto id = target_id(call.body);
  if (!id) return std::unexpected(id.error());
  // The minimum length is 0, so an empty note is a valid value; the length is capped at
  // kMaxAdminNote.
  auto note = text_field(call.body, "notes", {0, kMaxAdminNote, false});
  if (!note) return std::unexpected(note.error());
  if (auto set = set_admin_note(call.session, call.caller.actor(), *id, *note, call.context.now_text()); !set) {
    return std::unexpected(set.error());
  }
  return changed("users.set-note", *id);
}

}  // namespace snapveil::service
