// "Admin Roles & Permissions": every account with its role and a role choice that asks first.
import { call_admin_platform } from "../admin_platform_call";
import type { AdminPanelProps } from "../admin_panel";
import { AdminBadge } from "../admin_badge";
import { AdminTable } from "../admin_table";
import { ACCOUNT_ROLES } from "./account_roles";

export function RolesSection({ panel }: { panel: AdminPanelProps }) {
  const { data, busy, askConfirmation } = panel;
  return (
    <section className="admin-card">
      <h2>Admin Roles & Permissions</h2>
      <p>Only active Global Admins can assign administrative roles or create additional admin accounts.</p>
      <AdminTable columns={["Account", "Current Role", "Change Role"]} rowCount={data.accounts.length}>
        {data.accounts.map((account) => (
          <tr key={account.id}>
            <td>{account.email}</td>
            <td>
              <AdminBadge>{account.role}</AdminBadge>
            </td>
            <td>
              <select
                aria-label={`Change role of ${account.email}`}
                value={account.role}
                disabled={busy}
                onChange={(event) => {
                  const role = event.target.value;
                  askConfirmation("Change Account Role", `Set ${account.email} role to ${role}?`, async () => {
                    await call_admin_platform("users.set-role", { userId: account.id, role });
                  });
                }}
              >
                {ACCOUNT_ROLES.map(({ role }) => (
                  <option key={role} value={role}>
                    {role}
                  </option>
                ))}
              </select>
            </td>
          </tr>
        ))}
      </AdminTable>
    </section>
  );
}
