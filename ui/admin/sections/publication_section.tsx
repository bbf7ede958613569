// The panel of entries that users read (announcements, release notes): the heading over the
// save form (global admins only), then the list, each row ending in a Delete that goes at once.
import type { ReactNode } from "react";
import { AdminButton, AdminForm } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { AdminTableCard } from "../admin_table";
import { publication_actions, type PublicationKind, type PublicationTexts } from "./publication_actions";

export interface PublicationSectionProps<D extends object, Item extends { id: string }> {
  panel: AdminPanelProps;
  kind: PublicationKind;
  heading: string;
  submitLabel: string;
  texts: PublicationTexts;
  draft: D;
  onDraft: (change: (draft: D) => D) => void;
  /** What a successful save writes over the draft. */
  emptied: Partial<D>;
  fields: (edit: (change: Partial<D>) => void) => ReactNode;
  columns: readonly string[];
  items: readonly Item[];
  /** The row's cells before its Delete. */
  cells: (item: Item) => ReactNode;
}

export function PublicationSection<D extends object, Item extends { id: string }>(
  props: PublicationSectionProps<D, Item>,
) {
  const { panel, kind, heading, submitLabel, texts, draft, onDraft, emptied, fields, columns, items, cells } = props;
  const { isGlobalAdmin, busy } = panel;
  const { edit, save, remove } = publication_actions(panel, kind, onDraft, emptied, texts);

  return (
    <>
      <section className="admin-card">
        <h2>{heading}</h2>
        {isGlobalAdmin ? (
          <AdminForm submitLabel={submitLabel} busy={busy} onSubmit={() => void save(draft)}>
            {fields(edit)}
          </AdminForm>
        ) : null}
      </section>

      <AdminTableCard columns={columns} rowCount={items.length}>
        {items.map((item) => (
          <tr key={item.id}>
            {cells(item)}
            <td>
              <AdminButton shown={isGlobalAdmin} danger onClick={() => void remove(item.id)}>
                Delete
              </AdminButton>
            </td>
          </tr>
        ))}
      </AdminTableCard>
    </>
  );
}
