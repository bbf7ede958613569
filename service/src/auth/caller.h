#pragma once
// The signed-in caller of a request: token checked, session live, account loaded with its
// role's permissions.

#include <string>
#include <vector>

#include "accounts/account_records.h"
#include "accounts/audit_log.h"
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

/**
 * The caller again, as the writing transaction sees it: the account's status and role, and
 * whether the session still lives. Holds the lock of account changes first, so a change to
 * the caller (suspension, demotion, deletion, the end of the session) either commits before
 * and is seen here, or waits until this transaction has committed.
 */
Result<Caller> current_caller(SqlSession& session, const Caller& caller);

/** 403 for a suspended or closed account. */
Done require_active(const Caller& caller);

/** Ends sessions: "global" all of the account's, "local" this one, "others" all but this one. */
Done sign_out(ServiceContext& context, const Caller& caller, std::string_view scope, const RequestOrigin& origin);

}  // namespace snapveil::service
