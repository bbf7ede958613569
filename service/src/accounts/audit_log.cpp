/*
 * Writes audit rows, all through insert_audit. write_audit gives each call a new id, so every call
 * adds its own row. count_repeated_audit derives the id from the action and group, so every node
 * computes the same id, and a later conflict adds to occurrences instead of adding a row. An empty
 * actor id is stored as NULL.
 */
#include "accounts/audit_log.h"

#include "auth/secrets.h"

namespace snapveil::service {

Actor command_line_actor() { return Actor{"", "command line", "command line"}; }

namespace {

// A row counted again waits for another transaction that counts in it; a new row waits for nothing.
Done insert_audit(SqlSession& session, const std::string& id, const Actor& actor, const AuditEntry& entry,
                  const std::string& correlation_id, const std::string& now, std::string_view on_conflict) {
  // on_conflict is appended to the SQL text verbatim; an empty string gives a plain insert.
  const SqlQuery insert{
      "INSERT INTO audit_log (id, created_at, actor_id, actor_email, actor_role, action, resource_type, resource_id, "
      "correlation_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)" +
          std::string(on_conflict),
      {id, now, actor.id.empty() ? SqlValue(nullptr) : SqlValue(actor.id), actor.email, actor.role, entry.action,
       entry.resource_type, entry.resource_id, correlation_id}};
  // Only the counting form uses query_waiting, because it may meet another transaction's row with
  // the same id.
  auto inserted =
      on_conflict.empty() ? session.query(insert.sql, insert.params) : session.query_waiting(insert.sql, insert.params);
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

/** A UUID-shaped id made from the text, the same on every node. */
std::string id_of(const std::string& text) {
  // The first 32 hex characters are split 8-4-4-4-12 and the rest are not used. The same text
  // always gives the same id.
  const std::string hex = sha256_hex(text);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

}  // namespace

Done write_audit(SqlSession& session, const Actor& actor, const AuditEntry& entry, const std::string& correlation_id,
                 const std::string& now) {
  return insert_audit(session, new_uuid(), actor, entry, correlation_id, now, "");
}

Done count_repeated_audit(SqlSession& session, const Actor& actor, const AuditEntry& entry, const std::string& group,
                          const std::string& correlation_id, const std::string& now) {
  // The space separates the action from the group in the hashed text, so each distinct action and
  // group pair gets its own row.
  return insert_audit(session, id_of(entry.action + " " + group), actor, entry, correlation_id, now,
                      " ON CONFLICT (id) DO UPDATE SET occurrences = audit_log.occurrences + 1");
}

}  // namespace snapveil::service
