// The workspace's current findings and how far their review has come, derived from its state.
import type { Finding } from "../../detection/findings";
import { merge_image_findings } from "../../detection/merge_image_findings";
import { run_text_rules } from "../../detection/rules/run_text_rules";
import { is_image_scan_finished } from "../../detection/scan/scan_summary";
import type { WorkspaceState } from "../workspace_state";
import { apply_finding_overrides, automatic_detection_ids, count_unreviewed, is_beautify_ready, is_review_ready } from "./detections";

type DetectionInputs = Pick<WorkspaceState, "ocrResult" | "imageFindings" | "imageSize" | "findingOverrides">;

let cachedInputs: DetectionInputs | null = null;
let cachedDetections: Finding[] = [];

/** The merged, user-corrected finding list; the same list object while its inputs stay the same. */
export function current_detections(state: DetectionInputs): Finding[] {
  if (
    cachedInputs &&
    cachedInputs.ocrResult === state.ocrResult &&
    cachedInputs.imageFindings === state.imageFindings &&
    cachedInputs.imageSize === state.imageSize &&
    cachedInputs.findingOverrides === state.findingOverrides
  ) {
    return cachedDetections;
  }
  const { ocrResult, imageFindings, imageSize } = state;
  const merged = ocrResult
    ? merge_image_findings(run_text_rules(ocrResult, imageSize.width, imageSize.height), imageFindings)
    : imageFindings;
  cachedInputs = { ocrResult, imageFindings, imageSize, findingOverrides: state.findingOverrides };
  cachedDetections = apply_finding_overrides(merged, state.findingOverrides);
  return cachedDetections;
}

export interface ReviewStatus {
  detections: Finding[];
  imageScanFinished: boolean;
  localScanFinished: boolean;
  unreviewedCount: number;
  reviewReady: boolean;
  beautifyReady: boolean;
  automaticDetectionIds: ReadonlySet<string>;
}

export function review_status(state: WorkspaceState): ReviewStatus {
  const detections = current_detections(state);
  const imageScanFinished = is_image_scan_finished(state.imageScanMessage);
  const localScanFinished = state.ocrStatus === "done" && imageScanFinished;
  const unreviewedCount = count_unreviewed(detections, state.reviewStates);
  const reviewReady = is_review_ready(localScanFinished, unreviewedCount);
  return {
    detections,
    imageScanFinished,
    localScanFinished,
    unreviewedCount,
    reviewReady,
    beautifyReady: is_beautify_ready(reviewReady, state.redactions.length, state.noRedactionsConfirmed),
    automaticDetectionIds: automatic_detection_ids(state.redactions),
  };
}
