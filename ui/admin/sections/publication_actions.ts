// Saving and deleting entries that users read (announcements, release notes): a save
// sends the draft as it stands and then empties the draft's texts.
import { call_admin_platform } from "../admin_platform_call";
import type { AdminPanelProps } from "../admin_panel";

export interface PublicationTexts {
  saved: string;
  deleted: string;
}

export type PublicationKind = "announcements" | "releases";

export function publication_actions<D extends object>(
  panel: AdminPanelProps,
  kind: PublicationKind,
  onDraft: (change: (draft: D) => D) => void,
  emptied: Partial<D>,
  texts: PublicationTexts,
) {
  const edit = (change: Partial<D>) => onDraft((held) => ({ ...held, ...change }));
  const save = (draft: D) =>
    panel.runAction(async () => {
      await call_admin_platform(`${kind}.upsert`, draft);
      edit(emptied);
    }, texts.saved);
  const remove = (id: string) =>
    panel.runAction(async () => {
      await call_admin_platform(`${kind}.delete`, { id });
    }, texts.deleted);
  return { edit, save, remove };
}
