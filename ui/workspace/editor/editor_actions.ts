// The redaction editor's operations on the workspace store.
import type { RedactionRect } from "../redaction";
import type { WorkspaceStore } from "../workspace_state";
import { clear_redactions, remove_redaction } from "./mask_list_actions";

export function add_manual_rect(store: WorkspaceStore, rect: RedactionRect): void {
  store.update((state) => ({ redactions: [...state.redactions, rect], editorError: "" }));
}

export function remove_mask(store: WorkspaceStore, maskId: string): void {
  store.update((state) => remove_redaction(state, maskId));
}

export function clear_masks(store: WorkspaceStore): void {
  store.update((state) => ({ ...clear_redactions(state), editorError: "" }));
}

export function toggle_draw_mode(store: WorkspaceStore): void {
  store.update((state) => ({ drawMode: !state.drawMode }));
}
