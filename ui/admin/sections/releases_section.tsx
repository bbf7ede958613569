// "Release Notes": the form that saves a release note (global admins) and the list.
import { AdminButton, AdminForm, TitledText } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { AdminTable } from "../admin_table";
import { ChoiceField } from "./choice_field";
import { publication_actions } from "./publication_actions";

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
  const { data, isGlobalAdmin, busy } = panel;
  const { edit, save, remove } = publication_actions(panel, "releases", onDraft, { title: "", summary: "" }, {
    saved: "Release note saved.",
    deleted: "Release note deleted.",
  });

  return (
    <>
      <section className="admin-card">
        <h2>Release Notes</h2>
        {isGlobalAdmin ? (
          <AdminForm submitLabel="Save Release Note" busy={busy} onSubmit={() => void save(draft)}>
            <div className="admin-form-grid">
              <label>
                App Version
                <input type="text" required value={draft.appVersion} onChange={(event) => edit({ appVersion: event.target.value })} />
              </label>
              <label>
                Title
                <input type="text" required value={draft.title} onChange={(event) => edit({ title: event.target.value })} />
              </label>
              <ChoiceField label="Category" value={draft.category} choices={CATEGORIES} onChange={(category) => edit({ category })} />
              <ChoiceField label="Status" value={draft.status} choices={STATUSES} onChange={(status) => edit({ status })} />
            </div>
            <label>
              Summary
              <textarea rows={3} required value={draft.summary} onChange={(event) => edit({ summary: event.target.value })} />
            </label>
          </AdminForm>
        ) : null}
      </section>

      <section className="admin-card">
        <AdminTable columns={["Version", "Title", "Category", "Status", ""]} rowCount={data.releaseList.length}>
          {data.releaseList.map((item) => (
            <tr key={item.id}>
              <td>v{item.app_version}</td>
              <td>
                <TitledText title={item.title} text={item.summary} />
              </td>
              <td>{item.category}</td>
              <td>{item.status}</td>
              <td>
                <AdminButton shown={isGlobalAdmin} danger onClick={() => void remove(item.id)}>
                  Delete
                </AdminButton>
              </td>
            </tr>
          ))}
        </AdminTable>
      </section>
    </>
  );
}
