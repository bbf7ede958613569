// "User Management": provisioning (global admins), the searchable account table and the
// inspector of the chosen account.
import { call_admin_platform } from "../admin_platform_call";
import { AdminButton, AdminForm } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { AdminBadge } from "../admin_badge";
import { AdminTable } from "../admin_table";
import { LocalTime } from "../local_time";
import { AccountInspector } from "./account_inspector";
import { ACCOUNT_ROLES } from "./account_roles";
import type { StatusFilter, UsersPanelState } from "./users_state";
import { ChoiceField, TextField } from "./form_fields";

interface CreatedAccount {
  user?: { email?: string };
  temporaryPassword?: string;
}

const ROLE_CHOICES = ACCOUNT_ROLES.map(({ role, label }) => ({ value: role, label }));

const STATUS_OPTIONS: { value: StatusFilter; label: string }[] = [
  { value: "all", label: "All statuses" },
  { value: "active", label: "Active" },
  { value: "suspended", label: "Suspended" },
  { value: "closed", label: "Closed" },
];

export function UsersSection({ panel, state }: { panel: AdminPanelProps; state: UsersPanelState }) {
  const { isGlobalAdmin, busy, runAction, issuePassword } = panel;

  const createManagedAccount = () =>
    runAction(async () => {
      const reply = await call_admin_platform<CreatedAccount | null>("users.create", {
        username: state.newAccountName.trim(),
        role: state.newAccountRole,
      });
      if (typeof reply?.temporaryPassword === "string") issuePassword(reply.user?.email ?? "", reply.temporaryPassword);
      state.setNewAccountName("");
    }, "Account created with forced temporary password change.");

  return (
    <>
      <div className="admin-section-header">
        <div>
          <h1>User Management</h1>
          <p>Search and inspect accounts, suspend or reactivate them, and reset their passwords.</p>
        </div>
      </div>

      {isGlobalAdmin ? (
        <AdminForm
          className="admin-card admin-form"
          submitLabel="Create account with temporary password"
          busy={busy}
          onSubmit={() => void createManagedAccount()}
        >
          <h2>Provision New Managed Account</h2>
          <div className="admin-form-grid">
            <TextField
              label="Username or email"
              required
              placeholder="teammate.name or teammate@company.com"
              value={state.newAccountName}
              onChange={state.setNewAccountName}
            />
            <ChoiceField
              label="Role"
              value={state.newAccountRole}
              choices={ROLE_CHOICES}
              onChange={state.setNewAccountRole}
            />
          </div>
        </AdminForm>
      ) : null}

      <section className="admin-card">
        <div className="admin-toolbar">
          <input
            type="search"
            aria-label="Search accounts"
            placeholder="Search email, username, or ID…"
            value={state.accountSearch}
            onChange={(event) => state.setAccountSearch(event.target.value)}
          />
          <select
            aria-label="Filter by status"
            value={state.statusFilter}
            onChange={(event) => state.setStatusFilter(event.target.value as StatusFilter)}
          >
            {STATUS_OPTIONS.map(({ value, label }) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </div>
        <AdminTable
          columns={["Identity", "Role", "Status", "Last Sign-In", ""]}
          rowCount={state.filteredAccounts.length}
        >
          {state.filteredAccounts.map((account) => (
            <tr key={account.id}>
              <td>
                <strong>{account.username || account.email}</strong>
                <div className="admin-mono">{account.email}</div>
              </td>
              <td>
                <AdminBadge>{account.role}</AdminBadge>
              </td>
              <td>
                <AdminBadge tone={account.accountStatus === "active" ? "good" : "danger"}>
                  {account.accountStatus}
                </AdminBadge>
              </td>
              <td>{account.lastSignInAt ? <LocalTime value={account.lastSignInAt} /> : "Never"}</td>
              <td>
                <AdminButton onClick={() => state.setSelectedAccountId(account.id)}>Manage</AdminButton>
              </td>
            </tr>
          ))}
        </AdminTable>
      </section>

      {state.selectedAccount ? <AccountInspector panel={panel} state={state} account={state.selectedAccount} /> : null}
    </>
  );
}
