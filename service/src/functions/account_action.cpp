// account-action: the signed-in user's own changes, the temporary password and the terms.

#include "accounts/account_records.h"
#include "accounts/auth_sessions.h"
#include "accounts/sign_in_throttle.h"
#include "auth/password_hash.h"
#include "auth/secrets.h"
#include "common/json_fields.h"
#include "content/product_policy.h"
#include "functions/function_list.h"

namespace snapveil::service {
namespace {

// The temporary password is checked and the new one hashed before the transaction (both are
// slow); the transaction replaces the password only while it is still the one checked.
Result<PreparedWork> check_temporary_password(const ServiceContext& context, const Caller& caller,
                                              const nlohmann::json& body) {
  // The body is checked before the account state, so a malformed request is refused the same way
  // whether or not a temporary password is pending. The current password may be up to 1024 units
  // long; the new one must be 12 to 128.
  auto current = text_field(body, "currentPassword", {1, 1024});
  if (!current) return std::unexpected(current.error());
  auto fresh = text_field(body, "newPassword", {12, 128});
  if (!fresh) return std::unexpected(fresh.error());
  const Account& account = caller.account;
  if (!account.must_change_password) {
    return std::unexpected(refusal(400, "This account has no temporary password to replace."));
  }
  if (!password_matches(account.password_hash, *current)) {
    return std::unexpected(refusal(400, "The temporary password is not correct."));
  }
  if (*fresh == *current) {
    return std::unexpected(refusal(400, "Choose a new password that differs from the temporary one."));
  }
  auto hash = hash_password(*fresh, context.settings.password_cost);
  if (!hash) return std::unexpected(internal_failure(hash.error()));
  // No plain password is carried forward; the slots hold the new hash and the hash it replaces.
  return PreparedWork{{}, std::move(*hash), account.password_hash};
}

Result<FunctionReply> change_temporary_password(FunctionCall& call) {
  const std::string& id = call.caller.account.id;
  const std::string now = call.context.now_text();
  auto replaced =
      replace_temporary_password(call.session, id, call.prepared.replaced_hash, call.prepared.password_hash, now);
  if (!replaced) return std::unexpected(replaced.error());
  // False means no password was replaced, and the refusal is the same one given when nothing is
  // pending.
  if (!*replaced) return std::unexpected(refusal(400, "This account has no temporary password to replace."));
  // Other sessions signed in with the temporary password end here, and so do the brakes
  // counted against it.
  if (auto ended = revoke_account_sessions(call.session, id, now, call.caller.session_id); !ended) {
    return std::unexpected(ended.error());
  }
  // Brakes are looked up by the account's email, not by its id.
  if (auto ended = end_password_brakes(call.session, call.caller.account.email); !ended) {
    return std::unexpected(ended.error());
  }
  return FunctionReply{{{"ok", true}}, AuditEntry{"account.password_changed", "account", id}};
}

Result<FunctionReply> accept_terms(FunctionCall& call) {
  auto policy = current_policy(call.session);
  if (!policy) return std::unexpected(policy.error());
  // Only versions from 1 up to the one in force are accepted: with current_terms_version 3, both 4
  // and 0 are refused.
  auto version = integer_field(call.body, "termsVersion", 1, policy->current_terms_version);
  if (!version) return std::unexpected(version.error());
  const std::string now = call.context.now_text();
  const Account& account = call.caller.account;
  if (auto recorded = record_terms_accepted(call.session, account.id, *version, now); !recorded) {
    return std::unexpected(recorded.error());
  }
  // A row is added on every acceptance, repeats included, as a history kept apart from the
  // account's own record.
  auto logged = call.session.query(
      "INSERT INTO terms_acceptances (id, account_id, terms_version, accepted_at) VALUES ($1, $2, $3, $4)",
      {new_uuid(), account.id, *version, now});
  if (!logged) return std::unexpected(logged.error());
  // The reply never goes down: an account at version 3 that accepts version 2 is told 3.
  return FunctionReply{{{"ok", true}, {"termsAcceptedVersion", std::max(*version, account.terms_accepted_version)}},
                       AuditEntry{"account.terms_accepted", "account", account.id}};
}

}  // namespace

ServiceFunction account_action_function() {
  // Only change-temporary-password has a prepare step, which runs the slow password work before
  // the handler. Neither operation names a permission.
  return {"account-action",
          {{.name = "change-temporary-password",
            .permission = "",
            .handler = change_temporary_password,
            .prepare = check_temporary_password},
           {"accept-terms", "", accept_terms}}};
}

}  // namespace snapveil::service
