// "Data Management & Privacy Controls": the retention policy, the privacy requests with
// completion for global admins, and the number of recorded terms acceptances.
import { call_admin_platform } from "../admin_platform_call";
import { AdminButton } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { AdminTable } from "../admin_table";
import { LocalTime } from "../local_time";

const DEFAULT_RETENTION_DAYS = 365;

export function DataSection({ panel }: { panel: AdminPanelProps }) {
  const { data, isGlobalAdmin, runAction } = panel;
  const complete = (id: string) =>
    runAction(async () => {
      await call_admin_platform("privacy.update", { id, status: "completed" });
    }, "Privacy request marked completed.");
  return (
    <section className="admin-card">
      <h2>Data Management & Privacy Controls</h2>
      <p>
        Retention policy: <strong>{data.policy?.data_retention_days ?? DEFAULT_RETENTION_DAYS} days</strong>.
        Screenshots, OCR text, and redactions never leave the user's device.
      </p>
      <AdminTable
        columns={["Account ID", "Request Type", "Status", "Created", ""]}
        rowCount={data.privacyRequests.length}
        emptyText="No pending data export/deletion requests."
      >
        {data.privacyRequests.map((request) => (
          <tr key={request.id}>
            <td className="admin-mono">{request.account_id}</td>
            <td>{request.request_type}</td>
            <td>{request.status}</td>
            <td>
              <LocalTime value={request.created_at} />
            </td>
            <td>
              <AdminButton
                shown={isGlobalAdmin && request.status === "pending"}
                onClick={() => void complete(request.id)}
              >
                Complete
              </AdminButton>
            </td>
          </tr>
        ))}
      </AdminTable>
      <small className="admin-small">Recorded Terms & Conditions acceptances: {data.termsAcceptanceTotal}</small>
    </section>
  );
}
