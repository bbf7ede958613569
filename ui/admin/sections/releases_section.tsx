// "Release Notes": the form that saves a release note (global admins) and the list.
import { TitledText } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { ChoiceField, TextAreaField, TextField } from "./form_fields";
import { PublicationSection } from "./publication_section";

export interface ReleaseDraft {
  appVersion: string;
  title: string;
  summary: string;
  category: string;
  important: boolean;
  status: string;
}

/** A new release note starts at the page's own version. */
export const EMPTY_RELEASE: ReleaseDraft = {
  appVersion: "0.1.0",
  title: "",
  summary: "",
  category: "feature",
  important: false,
  status: "published",
};

const CATEGORIES = [
  { value: "feature", label: "Feature" },
  { value: "improvement", label: "Improvement" },
  { value: "bugfix", label: "Bugfix" },
  { value: "security", label: "Security" },
];

const STATUSES = [
  { value: "published", label: "Published" },
  { value: "draft", label: "Draft" },
  { value: "archived", label: "Archived" },
];

export interface ReleasesSectionProps {
  panel: AdminPanelProps;
  draft: ReleaseDraft;
  onDraft: (change: (draft: ReleaseDraft) => ReleaseDraft) => void;
}

export function ReleasesSection({ panel, draft, onDraft }: ReleasesSectionProps) {
  return (
    <PublicationSection
      panel={panel}
      kind="releases"
      heading="Release Notes"
      submitLabel="Save Release Note"
      texts={{ saved: "Release note saved.", deleted: "Release note deleted." }}
      draft={draft}
      onDraft={onDraft}
      emptied={{ title: "", summary: "" }}
      fields={(edit) => (
        <>
          <div className="admin-form-grid">
            <TextField
              label="App Version"
              required
              value={draft.appVersion}
              onChange={(appVersion) => edit({ appVersion })}
            />
            <TextField label="Title" required value={draft.title} onChange={(title) => edit({ title })} />
            <ChoiceField
              label="Category"
              value={draft.category}
              choices={CATEGORIES}
              onChange={(category) => edit({ category })}
            />
            <ChoiceField
              label="Status"
              value={draft.status}
              choices={STATUSES}
              onChange={(status) => edit({ status })}
            />
          </div>
          <TextAreaField label="Summary" required value={draft.summary} onChange={(summary) => edit({ summary })} />
        </>
      )}
      columns={["Version", "Title", "Category", "Status", ""]}
      items={panel.data.releaseList}
      cells={(item) => (
        <>
          <td>v{item.app_version}</td>
          <td>
            <TitledText title={item.title} text={item.summary} />
          </td>
          <td>{item.category}</td>
          <td>{item.status}</td>
        </>
      )}
    />
  );
}
