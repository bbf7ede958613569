// The inspector of one account: status change with a reason, password actions, the
// private note and, for global admins, deletion.
import { call_admin_platform } from "../admin_platform_call";
import { AdminButton } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import type { ManagedAccount } from "../admin_records";
import { LocalTime } from "../local_time";
import type { UsersPanelState } from "./users_state";
import { TextField } from "./form_fields";

const MIN_REASON_LENGTH = 5;

export interface AccountInspectorProps {
  panel: AdminPanelProps;
  state: UsersPanelState;
  account: ManagedAccount;
}

export function AccountInspector({ panel, state, account }: AccountInspectorProps) {
  const { isGlobalAdmin, busy, runAction, askConfirmation, issuePassword } = panel;
  const userId = account.id;
  const reason = state.statusReason.trim();
  const statusBlocked = busy || reason.length < MIN_REASON_LENGTH;

  const suspend = () =>
    askConfirmation("Suspend Account", `Suspend ${account.email}?`, async () => {
      await call_admin_platform("users.set-status", { userId, status: "suspended", reason });
    });
  const reactivate = () =>
    runAction(async () => {
      await call_admin_platform("users.set-status", { userId, status: "active", reason });
    }, "Account reactivated.");
  const resetPassword = () =>
    runAction(async () => {
      const reply = await call_admin_platform<{ temporaryPassword?: string } | null>("users.reset-password", {
        userId,
      });
      if (typeof reply?.temporaryPassword === "string") issuePassword(account.email, reply.temporaryPassword);
    }, "Temporary password reset.");
  const requirePasswordChange = () =>
    runAction(async () => {
      await call_admin_platform("users.require-password-change", { userId });
    }, "Password change flagged.");
  const saveNote = () =>
    runAction(async () => {
      await call_admin_platform("users.set-note", { userId, notes: state.noteDraft });
    }, "Admin notes saved.");
  const deleteAccount = () =>
    askConfirmation("Delete User Account", `Permanently delete ${account.email}? This cannot be undone.`, async () => {
      await call_admin_platform("users.delete", { userId });
      state.setSelectedAccountId(null);
    });

  return (
    <section className="admin-card admin-inspector" aria-label="Account inspector">
      <div className="admin-section-header">
        <div>
          <h2>Managing: {account.email}</h2>
          <div className="admin-mono">
            ID: {account.id} · Created <LocalTime value={account.createdAt} />
          </div>
        </div>
        <AdminButton onClick={() => state.setSelectedAccountId(null)}>Close inspector</AdminButton>
      </div>

      <div className="admin-form">
        <TextField
          label="Status change reason"
          placeholder="Minimum 5 chars"
          value={state.statusReason}
          onChange={state.setStatusReason}
        />
        <div className="admin-actions-row">
          <AdminButton shown={account.accountStatus === "active"} danger disabled={statusBlocked} onClick={suspend}>
            Suspend
          </AdminButton>
          <AdminButton
            shown={account.accountStatus === "suspended"}
            disabled={statusBlocked}
            onClick={() => void reactivate()}
          >
            Reactivate
          </AdminButton>
          <AdminButton disabled={busy} onClick={() => void resetPassword()}>
            Reset Password
          </AdminButton>
          <AdminButton disabled={busy} onClick={() => void requirePasswordChange()}>
            Require Password Change
          </AdminButton>
        </div>
      </div>

      <div className="admin-form">
        <label>
          Private Admin Notes
          <textarea rows={3} value={state.noteDraft} onChange={(event) => state.setNoteDraft(event.target.value)} />
        </label>
        <div className="admin-actions-row">
          <AdminButton disabled={busy} onClick={() => void saveNote()}>
            Save Private Note
          </AdminButton>
        </div>
      </div>

      {isGlobalAdmin ? (
        <div className="admin-actions-row">
          <AdminButton danger disabled={busy} onClick={deleteAccount}>
            Delete Account Permanently
          </AdminButton>
        </div>
      ) : null}
    </section>
  );
}
