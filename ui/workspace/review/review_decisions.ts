// What the user's review actions do to decisions, masks, exclusions and corrections.
import type { Finding, FindingCategory, ImageRect } from "../../detection/findings";
import { is_edge_finding } from "../../detection/findings";
import { clamp_value, mask_for_finding, mask_padding_kind } from "../redaction";
import {
  detection_mask,
  has_mask_for,
  with_entry,
  with_member,
  without_entry,
  without_member,
  type ImageSize,
  type ReviewDecision,
  type ReviewState,
} from "./review_state";

/** A decision the review panel can ask for; null is "Undo". */
export type RequestedDecision = Exclude<ReviewDecision, "removed"> | null;

function user_mask_box(finding: Pick<Finding, "categories">, box: ImageRect, size: ImageSize): ImageRect {
  return mask_for_finding(
    box,
    size.width,
    size.height,
    is_edge_finding(finding),
    mask_padding_kind(finding.categories),
  );
}

export function review_finding<S extends ReviewState>(
  state: S,
  detections: readonly Finding[],
  size: ImageSize,
  id: string,
  decision: RequestedDecision,
): S {
  const finding = detections.find((candidate) => candidate.id === id);
  let redactions = state.redactions;
  if (decision === "redact" && finding) {
    if (!has_mask_for(redactions, id)) {
      redactions = [...redactions, detection_mask(id, user_mask_box(finding, finding.box, size), false)];
    }
  } else if (has_mask_for(redactions, id)) {
    redactions = redactions.filter((mask) => mask.detectionId !== id);
  }
  return {
    ...state,
    redactions,
    autoRedactExclusions:
      decision === null ? with_member(state.autoRedactExclusions, id) : without_member(state.autoRedactExclusions, id),
    reviewStates:
      decision === null ? without_entry(state.reviewStates, id) : with_entry(state.reviewStates, id, decision),
  };
}

/** Limits a typed box to the image: the corner inside it, the size up to its far edges. */
export function clamp_box_to_image(box: ImageRect, size: ImageSize): ImageRect {
  const x = clamp_value(box.x, 0, size.width);
  const y = clamp_value(box.y, 0, size.height);
  return {
    x,
    y,
    width: clamp_value(box.width, 0, size.width - x),
    height: clamp_value(box.height, 0, size.height - y),
  };
}

export function adjust_finding_box<S extends ReviewState>(
  state: S,
  detections: readonly Finding[],
  size: ImageSize,
  id: string,
  box: ImageRect,
): S {
  const clamped = clamp_box_to_image(box, size);
  const finding = detections.find((candidate) => candidate.id === id) ?? { categories: [] };
  const maskBox = user_mask_box(finding, clamped, size);
  return {
    ...state,
    findingOverrides: with_entry(state.findingOverrides, id, { ...state.findingOverrides[id], box: clamped }),
    redactions: has_mask_for(state.redactions, id)
      ? state.redactions.map((mask) => (mask.detectionId === id ? { ...mask, ...maskBox, automatic: false } : mask))
      : state.redactions,
  };
}

export function change_finding_category<S extends ReviewState>(state: S, id: string, category: FindingCategory): S {
  return {
    ...state,
    findingOverrides: with_entry(state.findingOverrides, id, { ...state.findingOverrides[id], category }),
  };
}
