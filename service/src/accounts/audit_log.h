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

}  // namespace snapveil::service
