/*
 * Turns an Authorization header into the request's caller in two stages. bearer_claims checks the
 * token without the database. caller_queries then reads the live session's account and the
 * account's permissions, and caller_from builds the Caller from their rows. authenticate runs both
 * stages in one read transaction. The split lets a handler send these statements with its own in
 * one round trip, keeping them first. sign_out ends sessions and writes its audit entry in one
 * transaction.
 */
#include "auth/caller.h"

#include "accounts/auth_sessions.h"
#include "accounts/role_permissions.h"
#include "auth/access_tokens.h"
#include "auth/session_grants.h"

namespace snapveil::service {

Result<AccessClaims> bearer_claims(const ServiceContext& context, std::string_view authorization) {
  constexpr std::string_view kScheme = "Bearer ";
  // A header no longer than the prefix, such as "Bearer " alone, is refused here, so an empty
  // token never reaches verification.
  if (authorization.size() <= kScheme.size() || !authorization.starts_with(kScheme)) {
    return std::unexpected(refusal(401, "Sign in to use this service.", "no_authorization"));
  }
  return read_access_token(context, authorization.substr(kScheme.size()));
}

std::vector<SqlQuery> caller_queries(const AccessClaims& claims) {
  return {live_session_account_query(claims.session_id, claims.account_id),
          permissions_of_account_query(claims.account_id)};
}

// rows must hold at least the two result sets of caller_queries, in their order. No account from
// the first gives 401 through sign_in_ended, even though the token itself verified.
Result<Caller> caller_from(const AccessClaims& claims, std::span<const SqlRows> rows) {
  auto account = first_account_of(rows[0]);
  if (!account) return std::unexpected(sign_in_ended(401));
  return Caller{std::move(*account), claims.session_id, permissions_of(rows[1])};
}

Result<Caller> read_caller(SqlSession& session, const AccessClaims& claims) {
  auto rows = session.query_all(caller_queries(claims));
  if (!rows) return std::unexpected(rows.error());
  return caller_from(claims, *rows);
}

Result<Caller> authenticate(ServiceContext& context, std::string_view authorization) {
  auto claims = bearer_claims(context, authorization);
  if (!claims) return std::unexpected(claims.error());
  return context.database.transact_value<Caller>([&](SqlSession& session) { return read_caller(session, *claims); },
                                                 Access::read);
}

Done require_active(const Caller& caller) {
  if (caller.account.account_status == kActive) return {};
  return std::unexpected(refusal(403, account_status_message(caller.account.account_status), "user_banned"));
}

Done sign_out(ServiceContext& context, const Caller& caller, std::string_view scope, const RequestOrigin& origin) {
  // An unknown scope is refused before any transaction opens.
  if (scope != "global" && scope != "local" && scope != "others") {
    return std::unexpected(refusal(400, "Unknown sign-out scope.", "validation_failed"));
  }
  return context.database.transact([&](SqlSession& session) -> Done {
    const std::string now = context.now_text();
    // "local" revokes only the caller's session. "global" passes no session to keep, and "others"
    // passes the caller's own, which stays live.
    Done ended = scope == "local"
                     ? revoke_auth_session(session, caller.session_id, now)
                     : revoke_account_sessions(session, caller.account.id, now,
                                               scope == "others" ? std::optional(caller.session_id) : std::nullopt);
    if (!ended) return ended;
    // The audit action is the scope appended to the prefix, for example auth.sign_out.others,
    // recorded against the caller's session.
    return write_audit(session, caller.actor(), {"auth.sign_out." + std::string(scope), "session", caller.session_id},
                       origin.correlation_id, now);
  });
}

}  // namespace snapveil::service
