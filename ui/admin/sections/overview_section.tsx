// "Overview": service health, account figures, the latest audit entries and the latest
// announcements and release notes.
import type { ReactNode } from "react";
import { AdminBadge } from "../admin_badge";
import type { AdminMetrics, AdminOverview } from "../admin_records";
import { AdminTableCard } from "../admin_table";
import { LocalTime } from "../local_time";

function KpiCard({ label, figure, note }: { label: string; figure: ReactNode; note?: string }) {
  return (
    <div className="admin-card admin-kpi-card">
      <span className="admin-kpi-label">{label}</span>
      <strong className="admin-kpi-figure">{figure}</strong>
      {note ? <small className="admin-kpi-note">{note}</small> : null}
    </div>
  );
}

export function OverviewSection({ overview }: { overview: AdminOverview }) {
  const metrics: Partial<AdminMetrics> = overview.metrics ?? {};
  const count = (value: number | undefined) => value ?? 0;
  const recentAudit = overview.recentAudit ?? [];
  return (
    <>
      <div className="admin-section-header">
        <div>
          <h1>Overview</h1>
          <p>Live account and service metrics. No screenshot content is ever collected.</p>
        </div>
        <AdminBadge tone={metrics.maintenanceMode ? "warn" : "good"}>
          {metrics.maintenanceMode ? "Maintenance Mode ON" : "Service Healthy"} · v{metrics.appVersion ?? ""}
        </AdminBadge>
      </div>

      <div className="admin-kpi-grid">
        <KpiCard
          label="Total Users"
          figure={count(metrics.totalUsers)}
          note={`+${count(metrics.newUsersToday)} today · +${count(metrics.newUsersWeek)} 7d · +${count(metrics.newUsersMonth)} 30d`}
        />
        <KpiCard
          label="Account Health"
          figure={`${count(metrics.activeAccounts)} active`}
          note={`${count(metrics.suspendedAccounts)} suspended · ${count(metrics.closedAccounts)} closed`}
        />
        <KpiCard label="Open Support" figure={count(metrics.openSupportCount)} />
      </div>

      <div className="admin-split">
        <AdminTableCard
          heading="Recent Admin Audit Trail"
          columns={["Actor", "Action", "Resource", "Time"]}
          rowCount={recentAudit.length}
          emptyText="No audit entries yet."
        >
          {recentAudit.map((entry) => (
            <tr key={entry.id}>
              <td>{entry.actor_email}</td>
              <td>{entry.action}</td>
              <td>{entry.resource_type}</td>
              <td>
                <LocalTime value={entry.created_at} />
              </td>
            </tr>
          ))}
        </AdminTableCard>
        <section className="admin-card">
          <h2>Recent Announcements & Releases</h2>
          <ul className="admin-recent-list admin-mono">
            {(overview.recentAnnouncements ?? []).map((item) => (
              <li key={`announcement-${item.id}`}>
                [{item.status}] {item.title}
              </li>
            ))}
            {(overview.recentReleases ?? []).map((item) => (
              <li key={`release-${item.id}`}>
                [v{item.app_version} · {item.status}] {item.title}
              </li>
            ))}
          </ul>
        </section>
      </div>
    </>
  );
}
