// "Announcements": the form that saves an announcement (global admins) and the list with
// read and dismissal counts.
import { TitledText } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { CheckField, ChoiceField, TextAreaField, TextField } from "./form_fields";
import { PublicationSection } from "./publication_section";

export interface AnnouncementDraft {
  title: string;
  body: string;
  presentation: string;
  important: boolean;
  status: string;
  targetScope: string;
}

export const EMPTY_ANNOUNCEMENT: AnnouncementDraft = {
  title: "",
  body: "",
  presentation: "notification",
  important: false,
  status: "published",
  targetScope: "all",
};

const PRESENTATIONS = [
  { value: "notification", label: "Notification" },
  { value: "banner", label: "Banner" },
  { value: "update_card", label: "Update Card" },
];

const STATUSES = [
  { value: "published", label: "Published" },
  { value: "draft", label: "Draft" },
  { value: "scheduled", label: "Scheduled" },
  { value: "archived", label: "Archived" },
];

const TARGETS = [
  { value: "all", label: "All Users" },
  { value: "users", label: "Selected Users" },
];

export interface AnnouncementsSectionProps {
  panel: AdminPanelProps;
  draft: AnnouncementDraft;
  onDraft: (change: (draft: AnnouncementDraft) => AnnouncementDraft) => void;
}

export function AnnouncementsSection({ panel, draft, onDraft }: AnnouncementsSectionProps) {
  return (
    <PublicationSection
      panel={panel}
      kind="announcements"
      heading="Announcements"
      submitLabel="Publish / Save Announcement"
      texts={{ saved: "Announcement saved.", deleted: "Announcement deleted." }}
      draft={draft}
      onDraft={onDraft}
      emptied={{ title: "", body: "" }}
      fields={(edit) => (
        <>
          <div className="admin-form-grid">
            <TextField label="Title" required value={draft.title} onChange={(title) => edit({ title })} />
            <ChoiceField
              label="Presentation"
              value={draft.presentation}
              choices={PRESENTATIONS}
              onChange={(presentation) => edit({ presentation })}
            />
            <ChoiceField
              label="Status"
              value={draft.status}
              choices={STATUSES}
              onChange={(status) => edit({ status })}
            />
            <ChoiceField
              label="Target"
              value={draft.targetScope}
              choices={TARGETS}
              onChange={(targetScope) => edit({ targetScope })}
            />
          </div>
          <TextAreaField label="Message" required value={draft.body} onChange={(body) => edit({ body })} />
          <CheckField
            label="Mark as important"
            checked={draft.important}
            onChange={(important) => edit({ important })}
          />
        </>
      )}
      columns={["Title", "Status", "Presentation", "Target", "Reads / Dismissals", ""]}
      items={panel.data.announcementList}
      cells={(item) => (
        <>
          <td>
            <TitledText title={item.title} text={item.body} />
          </td>
          <td>{item.status}</td>
          <td>{item.presentation}</td>
          <td>{item.target_scope}</td>
          <td>
            {item.readCount ?? 0} / {item.dismissCount ?? 0}
          </td>
        </>
      )}
    />
  );
}
