// The workspace's current findings and how far their review has come, derived from its state.
import type { Finding } from "../../detection/findings";
import { is_local_scan_finished } from "../../detection/scan/local_scan";
import { is_image_scan_finished } from "../../detection/scan/scan_summary";
import type { WorkspaceState } from "../workspace_state";
import { apply_finding_overrides, automatic_detection_ids, count_unreviewed, is_beautify_ready, is_review_ready } from "./detections";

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
  const detections = apply_finding_overrides(state.findings, state.findingOverrides);
  const localScanFinished = is_local_scan_finished(state.ocrStatus, state.imageScanMessage);
  const unreviewedCount = count_unreviewed(detections, state.reviewStates);
  const reviewReady = is_review_ready(localScanFinished, unreviewedCount);
  return {
    detections,
    imageScanFinished: is_image_scan_finished(state.imageScanMessage),
    localScanFinished,
    unreviewedCount,
    reviewReady,
    beautifyReady: is_beautify_ready(reviewReady, state.redactions.length, state.noRedactionsConfirmed),
    automaticDetectionIds: automatic_detection_ids(state.redactions),
  };
}
