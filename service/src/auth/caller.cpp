#include "auth/caller.h"

#include "accounts/auth_sessions.h"
#include "accounts/role_permissions.h"
#include "auth/access_tokens.h"
#include "auth/session_grants.h"

namespace snapveil::service {

namespace {

Result<Caller> load_caller(SqlSession& session, const std::string& session_id, const std::string& account_id) {
  auto account = find_account_of_live_session(session, session_id, account_id);
  if (!account) return std::unexpected(account.error());
  if (!*account) return std::unexpected(sign_in_ended(401));
  auto permissions = permissions_of_role(session, (*account)->role);
  if (!permissions) return std::unexpected(permissions.error());
  return Caller{std::move(**account), session_id, std::move(*permissions)};
}

}  // namespace

Result<Caller> authenticate(ServiceContext& context, std::string_view authorization) {
  constexpr std::string_view kScheme = "Bearer ";
  if (authorization.size() <= kScheme.size() || !authorization.starts_with(kScheme)) {
    return std::unexpected(refusal(401, "Sign in to use this service.", "no_authorization"));
  }
  auto claims = read_access_token(context, authorization.substr(kScheme.size()));
  if (!claims) return std::unexpected(claims.error());
  return context.database.transact_value<Caller>(
      [&](SqlSession& session) { return load_caller(session, claims->session_id, claims->account_id); }, Access::read);
}

Result<Caller> current_caller(SqlSession& session, const Caller& caller) {
  if (auto held = session.hold(TransactionLock::account_changes); !held) return std::unexpected(held.error());
  return load_caller(session, caller.session_id, caller.account.id);
}

Done require_active(const Caller& caller) {
  if (caller.account.account_status == kActive) return {};
  return std::unexpected(refusal(403, account_status_message(caller.account.account_status), "user_banned"));
}

Done sign_out(ServiceContext& context, const Caller& caller, std::string_view scope, const RequestOrigin& origin) {
  if (scope != "global" && scope != "local" && scope != "others") {
    return std::unexpected(refusal(400, "Unknown sign-out scope.", "validation_failed"));
  }
  return context.database.transact([&](SqlSession& session) -> Done {
    const std::string now = context.now_text();
    Done ended = scope == "local"
                     ? revoke_auth_session(session, caller.session_id, now)
                     : revoke_account_sessions(session, caller.account.id, now,
                                               scope == "others" ? std::optional(caller.session_id) : std::nullopt);
    if (!ended) return ended;
    return write_audit(session, caller.actor(), {"auth.sign_out." + std::string(scope), "session", caller.session_id},
                       origin.correlation_id, now);
  });
}

}  // namespace snapveil::service
