#pragma once
// The audit log: who did what to which record, never a password, token or request body.

#include <string>

#include "store/database.h"

namespace snapveil::service {

struct Actor {
  std::string id;  // empty for the command line or an unknown account
  std::string email;
  std::string role;
};

/** The actor of commands run on the service's own machine. */
Actor command_line_actor();

struct AuditEntry {
  std::string action;
  std::string resource_type;
  std::string resource_id;
};

Done write_audit(SqlSession& session, const Actor& actor, const AuditEntry& entry, const std::string& correlation_id,
                 const std::string& now);

/** Counts one more occurrence of a refusal that repeats: the first of its group writes the row
 *  (who, what, when and the request of the first), each further one adds to its count. A group
 *  names the cause and its time span, so that a flood of refusals is one row per span. */
Done count_repeated_audit(SqlSession& session, const Actor& actor, const AuditEntry& entry, const std::string& group,
                          const std::string& correlation_id, const std::string& now);

}  // namespace snapveil::service
