// The cards of the updates dialog's two reading tabs: the active announcements with
// their read and dismiss actions, and the published release notes. Both keep the
// service's order and show its texts as plain text.
import { Check } from "lucide-react";
import type { Announcement, ReleaseNote } from "./client_config";

/** A publication time as a date in the user's locale; empty when it cannot be read. */
export function published_date(text: string | undefined): string {
  const date = new Date(text ?? "");
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString();
}

const joined = (...parts: string[]) => parts.filter(Boolean).join(" · ");

export interface AnnouncementListProps {
  announcements: Announcement[];
  busy: boolean;
  onMark: (id: string, dismiss: boolean) => void;
}

export function AnnouncementList({ announcements, busy, onMark }: AnnouncementListProps) {
  return (
    <div className="user-updates-list">
      {announcements.length === 0 ? (
        <p className="account-admin-note">No active announcements right now.</p>
      ) : (
        announcements.map((item) => {
          const unread = item.read !== true;
          return (
            <article
              key={item.id}
              className={item.important === true ? "user-update-card is-important" : "user-update-card"}
            >
              <div className="user-update-top">
                <strong>
                  {item.important === true ? "Important: " : ""}
                  {item.title}
                </strong>
                <small>{joined(published_date(item.publishedAt), unread ? "Unread" : "Read")}</small>
              </div>
              <p>{item.body}</p>
              <div className="user-update-actions">
                {unread ? (
                  <button type="button" className="text-button" disabled={busy} onClick={() => onMark(item.id, false)}>
                    <Check size={13} aria-hidden="true" /> Mark read
                  </button>
                ) : null}
                <button type="button" className="text-button" disabled={busy} onClick={() => onMark(item.id, true)}>
                  Dismiss
                </button>
              </div>
            </article>
          );
        })
      )}
    </div>
  );
}

export function ReleaseNoteList({ notes }: { notes: ReleaseNote[] }) {
  return (
    <div className="user-updates-list">
      {notes.length === 0 ? (
        <p className="account-admin-note">No published release notes yet.</p>
      ) : (
        notes.map((note) => (
          <article key={note.id} className="user-update-card">
            <div className="user-update-top">
              <strong>
                v{note.appVersion} — {note.title}
              </strong>
              <small>{joined(note.category, published_date(note.publishedAt))}</small>
            </div>
            <p>{note.summary}</p>
          </article>
        ))
      )}
    </div>
  );
}
