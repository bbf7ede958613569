// The review operations bound to the workspace store, and the auto-redaction rule that
// follows every change of its inputs.
import type { FindingCategory, ImageRect } from "../../detection/findings";
import type { WorkspaceStore } from "../workspace_state";
import { apply_auto_redactions } from "./auto_redaction";
import {
  adjust_finding_box,
  change_finding_category,
  review_finding,
  type RequestedDecision,
} from "./review_decisions";
import { review_status } from "./review_status";

export const FOCUS_DURATION_MS = 1800;

export interface ReviewActions {
  review_finding(id: string, decision: RequestedDecision): void;
  adjust_finding_box(id: string, box: ImageRect): void;
  change_finding_category(id: string, category: FindingCategory): void;
  set_auto_redact(enabled: boolean): void;
  locate_finding(id: string): void;
}

export interface LocateEffects {
  /** Brings the annotated image into view. */
  scrollToImage: () => void;
  schedule?: (run: () => void, delayMs: number) => void;
}

export function review_actions(store: WorkspaceStore, locate: LocateEffects): ReviewActions {
  const schedule = locate.schedule ?? ((run, delayMs) => void setTimeout(run, delayMs));
  return {
    review_finding(id, decision) {
      store.update((state) => review_finding(state, review_status(state).detections, state.imageSize, id, decision));
    },
    adjust_finding_box(id, box) {
      store.update((state) => adjust_finding_box(state, review_status(state).detections, state.imageSize, id, box));
    },
    change_finding_category(id, category) {
      store.update((state) => change_finding_category(state, id, category));
    },
    set_auto_redact(enabled) {
      store.update({ autoRedactEnabled: enabled });
    },
    locate_finding(id) {
      store.update({ focusedDetectionId: id });
      locate.scrollToImage();
      schedule(() => {
        if (store.get().focusedDetectionId === id) store.update({ focusedDetectionId: null });
      }, FOCUS_DURATION_MS);
    },
  };
}

/** Re-applies auto-redaction after every change; a run with nothing to do writes nothing. */
export function install_auto_redaction_rule(store: WorkspaceStore): () => void {
  const evaluate = () => {
    const state = store.get();
    const { detections, localScanFinished } = review_status(state);
    const next = apply_auto_redactions(state, {
      imageLoaded: state.activeScreenshot !== null,
      localScanFinished,
      detections,
      size: state.imageSize,
    });
    if (next !== state) store.update({ redactions: next.redactions, reviewStates: next.reviewStates });
  };
  evaluate();
  return store.subscribe(evaluate);
}
