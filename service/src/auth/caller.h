#pragma once
// The signed-in caller of a request: token checked, session live, account loaded with its
// role's permissions.

#include <span>
#include <string>
#include <vector>

#include "accounts/account_records.h"
#include "accounts/audit_log.h"
#include "auth/access_tokens.h"
#include "service_context.h"

namespace snapveil::service {

struct Caller {
  Account account;
  std::string session_id;
  std::vector<std::string> permissions;

  Actor actor() const { return Actor{account.id, account.email, account.role}; }
};

/** The bearer token of the Authorization header value; 401 when absent, invalid or of an ended session. */
Result<Caller> authenticate(ServiceContext& context, std::string_view authorization);

/** The claims of the bearer token alone (no database); 401 when absent or invalid. */
Result<AccessClaims> bearer_claims(const ServiceContext& context, std::string_view authorization);
/** The statements that read the caller of the claims (to send with others), and the caller their
 *  rows give, the first two of `rows`; 401 for an ended session. */
std::vector<SqlQuery> caller_queries(const AccessClaims& claims);
Result<Caller> caller_from(const AccessClaims& claims, std::span<const SqlRows> rows);
/** The caller of the claims as the session's transaction sees it, in one round trip. */
Result<Caller> read_caller(SqlSession& session, const AccessClaims& claims);

/** 403 for a suspended or closed account. */
Done require_active(const Caller& caller);

/** Ends sessions: "global" all of the account's, "local" this one, "others" all but this one. */
Done sign_out(ServiceContext& context, const Caller& caller, std::string_view scope, const RequestOrigin& origin);

}  // namespace snapveil::service
