// The console's confirmation dialog: modal over the dimmed backdrop; neither the backdrop
// nor a key closes it, only its two buttons.
export interface AdminConfirmDialogProps {
  title: string;
  body: string;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

export function AdminConfirmDialog({ title, body, busy, onCancel, onConfirm }: AdminConfirmDialogProps) {
  return (
    <div className="settings-backdrop">
      <section className="quota-dialog" role="dialog" aria-modal="true" aria-labelledby="admin-confirm-title">
        <h2 id="admin-confirm-title">{title}</h2>
        <p>{body}</p>
        <div className="quota-dialog-actions">
          <button type="button" className="text-button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="primary-button" disabled={busy} onClick={onConfirm}>
            Confirm
          </button>
        </div>
      </section>
    </div>
  );
}
