// Values derived from the findings and the review state.
import type { Finding } from "../../detection/findings";
import type { RedactionRect } from "../redaction";
import type { FindingOverride, ReviewDecision } from "./review_state";

/** The finding list with the user's box and category corrections applied, in the same order. */
export function apply_finding_overrides(
  findings: readonly Finding[],
  overrides: Readonly<Record<string, FindingOverride>>,
): Finding[] {
  return findings.map((finding) => {
    const override = overrides[finding.id];
    if (!override) return finding;
    return {
      ...finding,
      box: override.box ?? finding.box,
      categories: override.category ? [override.category] : finding.categories,
    };
  });
}

export function count_unreviewed(
  detections: readonly Finding[],
  reviewStates: Readonly<Record<string, ReviewDecision>>,
): number {
  return detections.filter((finding) => !(finding.id in reviewStates)).length;
}

/** Findings whose mask auto-redaction placed and nobody touched since. */
export function automatic_detection_ids(redactions: readonly RedactionRect[]): ReadonlySet<string> {
  const ids = new Set<string>();
  for (const mask of redactions) if (mask.automatic && mask.detectionId !== undefined) ids.add(mask.detectionId);
  return ids;
}

export function is_review_ready(localScanFinished: boolean, unreviewedCount: number): boolean {
  return localScanFinished && unreviewedCount === 0;
}

export function is_beautify_ready(reviewReady: boolean, maskCount: number, noRedactionsConfirmed: boolean): boolean {
  return reviewReady && (maskCount > 0 || noRedactionsConfirmed);
}
