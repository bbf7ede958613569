// "Support & Feedback Requests": the requests users sent, with status updates for admins
// who manage support.
import { call_admin_platform } from "../admin_platform_call";
import { AdminButton, TitledText } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { AdminBadge } from "../admin_badge";
import { has_admin_permission } from "../admin_sections";
import { AdminTable } from "../admin_table";

export const RESOLVED_RESPONSE = "Resolved by Snapveil support.";

export function SupportSection({ panel }: { panel: AdminPanelProps }) {
  const { data, permissions, runAction } = panel;
  const canManage = has_admin_permission(permissions, "support.manage");
  const markInProgress = (id: string) =>
    runAction(async () => {
      await call_admin_platform("support.update", { id, status: "in_progress" });
    }, "Marked in progress.");
  const resolve = (id: string) =>
    runAction(async () => {
      await call_admin_platform("support.update", { id, status: "resolved", publicResponse: RESOLVED_RESPONSE });
    }, "Marked resolved.");
  return (
    <section className="admin-card">
      <h2>Support & Feedback Requests</h2>
      <AdminTable
        columns={["Category", "Subject & Message", "Status", "Actions"]}
        rowCount={data.supportRequests.length}
        emptyText="No support requests submitted yet."
      >
        {data.supportRequests.map((request) => (
          <tr key={request.id}>
            <td>{request.category}</td>
            <td>
              <TitledText title={request.subject} text={request.message} />
            </td>
            <td>
              <AdminBadge>{request.status}</AdminBadge>
            </td>
            <td>
              {canManage ? (
                <div className="admin-actions-row">
                  <AdminButton onClick={() => void markInProgress(request.id)}>In Progress</AdminButton>
                  <AdminButton onClick={() => void resolve(request.id)}>Resolve</AdminButton>
                </div>
              ) : null}
            </td>
          </tr>
        ))}
      </AdminTable>
    </section>
  );
}
