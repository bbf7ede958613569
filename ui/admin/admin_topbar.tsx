// The console's dark top bar: title, role pill and e-mail address; Refresh, back to the
// editor and sign out.
import { RefreshCw, Shield } from "lucide-react";

export interface AdminTopbarProps {
  adminEmail: string;
  adminRole: string;
  busy: boolean;
  onRefresh: () => void;
  onBackToEditor: () => void;
  onSignOut: () => void;
}

/** The role as the pill shows it: the first underscore (only that one) becomes a blank, in capitals. */
export function role_pill_text(role: string): string {
  return role.replace("_", " ").toUpperCase();
}

export function AdminTopbar({ adminEmail, adminRole, busy, onRefresh, onBackToEditor, onSignOut }: AdminTopbarProps) {
  return (
    <header className="admin-topbar">
      <div className="admin-topbar-brand">
        <Shield size={20} aria-hidden="true" />
        <strong className="admin-topbar-title">Snapveil Admin Console</strong>
        <span className="admin-role-pill">{role_pill_text(adminRole)}</span>
        <small className="admin-topbar-email">{adminEmail}</small>
      </div>
      <div className="admin-topbar-actions">
        <button type="button" className="text-button" disabled={busy} onClick={onRefresh}>
          <RefreshCw size={14} aria-hidden="true" />
          Refresh
        </button>
        <button type="button" className="text-button" onClick={onBackToEditor}>
          Back to Snapveil Editor
        </button>
        <button type="button" className="text-button" onClick={onSignOut}>
          Sign Out
        </button>
      </div>
    </header>
  );
}
