// The updates dialog in its form without an account service: the configuration's
// announcements, if any, with a close action.
import { X } from "lucide-react";
import type { ClientConfig } from "./client_config";

export interface UpdatesDialogProps {
  config: ClientConfig | null;
  initialTab?: "updates" | "support";
  onClose: () => void;
  onRefreshConfig: () => Promise<void>;
}

export function UpdatesDialog({ config, onClose }: UpdatesDialogProps) {
  const announcements = config?.announcements ?? [];
  return (
    <div
      className="settings-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section className="integrations-settings user-updates-dialog" role="dialog" aria-modal="true" aria-labelledby="updates-title">
        <div className="integrations-header">
          <div>
            <h2 id="updates-title">Updates and help</h2>
          </div>
          <button type="button" className="icon-button" aria-label="Close updates" onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div className="user-updates-list">
          {announcements.length === 0 ? (
            <p>No updates right now.</p>
          ) : (
            announcements.map((item) => (
              <article key={item.id} className="user-update-card">
                <strong>{item.title}</strong>
                <p>{item.body}</p>
              </article>
            ))
          )}
        </div>
      </section>
    </div>
  );
}
