// The admin console's place in the page; without an account service no one can open it.
export interface AdminConsoleProps {
  adminEmail: string;
  adminRole: string;
  permissions: string[];
  onBackToEditor: () => void;
  onSignOut: () => Promise<void>;
  onConfigChanged: () => Promise<void>;
}

export function AdminConsole({ adminEmail, onBackToEditor }: AdminConsoleProps) {
  return (
    <div className="admin-shell">
      <header className="admin-topbar">
        <strong>Snapveil admin</strong>
        <span>{adminEmail}</span>
        <button type="button" className="text-button" onClick={onBackToEditor}>
          Back to editor
        </button>
      </header>
    </div>
  );
}
