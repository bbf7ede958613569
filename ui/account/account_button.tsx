import { Database } from "lucide-react";

export function AccountButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      className="settings-trigger account-trigger"
      aria-label="Open Snapveil account"
      onClick={onClick}
    >
      <Database size={15} aria-hidden="true" /> <span className="account-trigger-text">Account</span>
    </button>
  );
}
