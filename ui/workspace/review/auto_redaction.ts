// The rule by which confident findings are masked without being asked, and never again once
// the user took them back.
import type { Finding } from "../../detection/findings";
import { mask_for_finding } from "../redaction";
import { select_auto_redactions } from "../../detection/auto_redaction";
import { detection_mask, has_mask_for, type ImageSize, type ReviewState } from "./review_state";

export interface AutoRedactionInputs {
  imageLoaded: boolean;
  localScanFinished: boolean;
  detections: readonly Finding[];
  size: ImageSize;
}

function withdraw_automatic_masks<S extends ReviewState>(state: S): S {
  const automatic = state.redactions.filter((mask) => mask.automatic);
  if (automatic.length === 0) return state;
  const reviewStates = { ...state.reviewStates };
  for (const mask of automatic) {
    if (mask.detectionId !== undefined && reviewStates[mask.detectionId] === "redact") {
      delete reviewStates[mask.detectionId];
    }
  }
  return { ...state, redactions: state.redactions.filter((mask) => !mask.automatic), reviewStates };
}

/** Gives back the same state object when there is nothing to change, so the rule never feeds itself. */
export function apply_auto_redactions<S extends ReviewState>(state: S, inputs: AutoRedactionInputs): S {
  if (!state.autoRedactEnabled) return withdraw_automatic_masks(state);
  if (!inputs.imageLoaded || !inputs.localScanFinished) return state;
  const candidates = select_auto_redactions(inputs.detections).filter(
    (finding) => !state.autoRedactExclusions.has(finding.id) && !(finding.id in state.reviewStates),
  );
  if (candidates.length === 0) return state;
  const added = candidates
    .filter((finding) => !has_mask_for(state.redactions, finding.id))
    .map((finding) =>
      detection_mask(
        finding.id,
        mask_for_finding(finding.box, inputs.size.width, inputs.size.height, false, "credential"),
        true,
      ),
    );
  const reviewStates = { ...state.reviewStates };
  for (const finding of candidates) reviewStates[finding.id] = "redact";
  // An unchanged mask list keeps its identity, so the previews and their confirmations stay.
  const redactions = added.length > 0 ? [...state.redactions, ...added] : state.redactions;
  return { ...state, redactions, reviewStates };
}
