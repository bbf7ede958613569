// "Security & Audit Logs": the audit log with a filter over actor, action and resource.
import { useMemo } from "react";
import type { AuditLogEntry } from "../admin_records";
import { AdminTable } from "../admin_table";
import { LocalTime } from "../local_time";

/** Entries whose actor, action, resource type and id, joined by blanks, contain the filter. */
export function filter_audit_entries(entries: readonly AuditLogEntry[], filter: string): AuditLogEntry[] {
  const query = filter.trim().toLowerCase();
  if (!query) return [...entries];
  return entries.filter((entry) =>
    [entry.actor_email, entry.action, entry.resource_type, entry.resource_id].join(" ").toLowerCase().includes(query),
  );
}

export interface AuditSectionProps {
  entries: AuditLogEntry[];
  filter: string;
  onFilter: (filter: string) => void;
}

export function AuditSection({ entries, filter, onFilter }: AuditSectionProps) {
  const filteredAuditEntries = useMemo(() => filter_audit_entries(entries, filter), [entries, filter]);
  return (
    <section className="admin-card">
      <div className="admin-section-header">
        <div>
          <h1>Security & Audit Logs</h1>
          <p>Append-only administrative audit log (no tokens, passwords, or screenshot data).</p>
        </div>
      </div>
      <div className="admin-toolbar">
        <input
          type="search"
          aria-label="Filter audit log"
          placeholder="Filter by actor, action, or resource…"
          value={filter}
          onChange={(event) => onFilter(event.target.value)}
        />
      </div>
      <AdminTable
        columns={["Time", "Actor", "Role", "Action", "Resource", "Correlation ID"]}
        rowCount={filteredAuditEntries.length}
      >
        {filteredAuditEntries.map((entry) => (
          <tr key={entry.id}>
            <td>
              <LocalTime value={entry.created_at} />
            </td>
            <td>{entry.actor_email}</td>
            <td>{entry.actor_role}</td>
            <td>{entry.action}</td>
            <td>
              {entry.resource_type} ({entry.resource_id})
            </td>
            <td className="admin-mono">{entry.correlation_id}</td>
          </tr>
        ))}
      </AdminTable>
    </section>
  );
}
