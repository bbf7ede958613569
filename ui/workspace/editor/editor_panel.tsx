// The redaction editor as the workbench shows it, wired to the workspace.
import {
  act_on_saved_file,
  copy_redacted_png,
  export_redacted_png,
  type OutputServices,
} from "../export/output_actions";
import { useWorkspace, useWorkspaceStore } from "../workspace_context";
import { clear_masks, remove_mask, toggle_draw_mode } from "./editor_actions";
import { RedactionEditor } from "./redaction_editor";

export function EditorPanel({ services }: { services: OutputServices }) {
  const store = useWorkspaceStore();
  const state = useWorkspace();
  return (
    <RedactionEditor
      redactions={state.redactions}
      drawMode={state.drawMode}
      previewUrl={state.redactedPreviewUrl}
      isBuildingPreview={state.isBuildingPreview}
      error={state.editorError}
      onToggleDraw={() => toggle_draw_mode(store)}
      onRemove={(maskId) => remove_mask(store, maskId)}
      onClear={() => clear_masks(store)}
      onDownload={() => void export_redacted_png(store, services)}
      onCopy={() => void copy_redacted_png(store, services)}
      exportMessage={state.exportMessage}
      savedPath={state.savedPath}
      onOpenSaved={() => void act_on_saved_file(store, services, "redacted", "open")}
      onRevealSaved={() => void act_on_saved_file(store, services, "redacted", "reveal")}
      previewReviewed={state.previewReviewed}
      onPreviewReviewedChange={(previewReviewed) => store.update({ previewReviewed })}
    />
  );
}
