// The account dialog in its form without an account service: it says so and closes.
import { X } from "lucide-react";
import { useEffect } from "react";
import type { AccountState } from "./account_state";

export interface AccountDialogProps {
  auth: AccountState;
  isDesktop: boolean;
  isGate: boolean;
  onClose: () => void;
  contactConfigured: boolean;
  onContact: () => void;
  onOpenAdminConsole: () => void;
}

export function AccountDialog({ auth, isGate, onClose }: AccountDialogProps) {
  useEffect(() => {
    if (isGate) return undefined;
    const on_key = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", on_key);
    return () => window.removeEventListener("keydown", on_key);
  }, [isGate, onClose]);
  return (
    <div
      className="settings-backdrop"
      onMouseDown={(event) => {
        if (!isGate && event.target === event.currentTarget) onClose();
      }}
    >
      <section className="account-dialog" role="dialog" aria-modal="true" aria-labelledby="account-dialog-title">
        <div className="account-dialog-header">
          <h2 id="account-dialog-title">Snapveil account</h2>
          {!isGate && (
            <button type="button" className="icon-button" aria-label="Close account" onClick={onClose}>
              <X size={16} aria-hidden="true" />
            </button>
          )}
        </div>
        {auth.configured ? null : (
          <p className="account-unconfigured">
            Account services are not configured in this build. Capture, OCR, detection and redaction work without an
            account.
          </p>
        )}
      </section>
    </div>
  );
}
