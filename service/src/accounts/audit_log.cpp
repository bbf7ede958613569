#include "accounts/audit_log.h"

#include "auth/secrets.h"

namespace snapveil::service {

Actor command_line_actor() { return Actor{"", "command line", "command line"}; }

Done write_audit(SqlSession& session, const Actor& actor, const AuditEntry& entry, const std::string& correlation_id,
                 const std::string& now) {
  auto inserted = session.query(
      "INSERT INTO audit_log (id, created_at, actor_id, actor_email, actor_role, action, resource_type, resource_id, "
      "correlation_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      {new_uuid(), now, actor.id.empty() ? SqlValue(nullptr) : SqlValue(actor.id), actor.email, actor.role,
       entry.action, entry.resource_type, entry.resource_id, correlation_id});
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

}  // namespace snapveil::service
