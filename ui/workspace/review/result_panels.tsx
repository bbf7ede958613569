// The panels under the workbench: recognised text, review and (unless switched off) Beautify.
import { BeautifyPanel, beautify_review_message } from "../beautify_panel/beautify_panel";
import { regenerate_design } from "../beautify_panel/design_rules";
import {
  act_on_saved_file,
  copy_beautified_png,
  export_beautified_png,
  type OutputServices,
} from "../export/output_actions";
import { useWorkspace, useWorkspaceStore } from "../workspace_context";
import { RecognizedTextPanel } from "./recognized_text_panel";
import type { ReviewActions } from "./review_actions";
import { ReviewPanel } from "./review_panel";
import { review_status } from "./review_status";

export interface ResultPanelsProps {
  services: OutputServices;
  actions: ReviewActions;
  showBeautify: boolean;
}

export function ResultPanels({ services, actions, showBeautify }: ResultPanelsProps) {
  const store = useWorkspaceStore();
  const state = useWorkspace();
  const status = review_status(state);
  if (!state.ocrResult) return null;
  return (
    <>
      <RecognizedTextPanel text={state.ocrResult.text} lines={state.ocrResult.lines} words={state.ocrResult.words} />
      <ReviewPanel
        detections={status.detections}
        reviewStates={state.reviewStates}
        onReview={actions.review_finding}
        onLocate={actions.locate_finding}
        onAdjustBox={actions.adjust_finding_box}
        onChangeCategory={actions.change_finding_category}
        autoRedactEnabled={state.autoRedactEnabled}
        onAutoRedactChange={actions.set_auto_redact}
        automaticDetectionIds={status.automaticDetectionIds}
      />
      {showBeautify && (
        <BeautifyPanel
          reviewReady={status.reviewReady}
          reviewMessage={beautify_review_message(status.imageScanFinished, status.unreviewedCount)}
          hasRedactions={state.redactions.length > 0}
          noRedactionsConfirmed={state.noRedactionsConfirmed}
          onConfirmNoRedactions={(noRedactionsConfirmed) => store.update({ noRedactionsConfirmed })}
          enabled={state.autoBeautifyEnabled}
          onToggle={(autoBeautifyEnabled) => store.update({ autoBeautifyEnabled, beautifyError: "" })}
          onRegenerate={() => regenerate_design(store)}
          finalPreviewReviewed={state.finalPreviewReviewed}
          onFinalPreviewReviewedChange={(finalPreviewReviewed) => store.update({ finalPreviewReviewed })}
          options={state.beautifyOptions}
          onChange={(beautifyOptions) => store.update({ beautifyOptions })}
          previewUrl={state.beautifiedPreviewUrl}
          isBuilding={state.isBuildingBeautified}
          error={state.beautifyError}
          exportMessage={state.beautifyExportMessage}
          savedPath={state.beautifySavedPath}
          onExport={() => void export_beautified_png(store, services)}
          onCopy={() => void copy_beautified_png(store, services)}
          onOpenSaved={() => void act_on_saved_file(store, services, "beautified", "open")}
          onRevealSaved={() => void act_on_saved_file(store, services, "beautified", "reveal")}
        />
      )}
    </>
  );
}
