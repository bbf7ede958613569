import { CREDENTIAL_CATEGORIES, type Finding, type FindingCategory } from "./findings";
import { overlap_ratio } from "./overlap_ratio";

/** Categories whose high-risk findings are masked automatically. */
export const AUTO_REDACT_CATEGORIES: readonly FindingCategory[] = [...CREDENTIAL_CATEGORIES, "visual_code"];

/** Categories that are never masked automatically. */
const NEVER_AUTO_CATEGORIES: readonly FindingCategory[] = ["edge_text", "placeholder", "face"];

/** Medium-risk categories masked automatically when very confident. */
const CONFIDENT_MEDIUM_CATEGORIES: readonly FindingCategory[] = ["email", "private_url"];

export const AUTO_REDACT_MIN_CONFIDENCE = 85;
export const AUTO_REDACT_MEDIUM_MIN_CONFIDENCE = 90;
/** Overlap with a chosen mask at which a further automatic mask is redundant. */
export const AUTO_REDACT_REDUNDANT_OVERLAP = 0.7;

const hasAny = (finding: Finding, categories: readonly FindingCategory[]) =>
  finding.categories.some((category) => categories.includes(category));

/** Whether a finding may be masked without asking. */
export function is_auto_redactable(finding: Finding): boolean {
  if (!(finding.confidence >= AUTO_REDACT_MIN_CONFIDENCE)) return false;
  if (hasAny(finding, NEVER_AUTO_CATEGORIES)) return false;
  if (finding.risk === "high" && hasAny(finding, AUTO_REDACT_CATEGORIES)) return true;
  return (
    finding.risk === "medium" &&
    finding.confidence >= AUTO_REDACT_MEDIUM_MIN_CONFIDENCE &&
    hasAny(finding, CONFIDENT_MEDIUM_CATEGORIES)
  );
}

/**
 * The findings to mask automatically, most confident first, leaving out any
 * whose box overlaps an already chosen one by 0.7 or more.
 */
export function select_auto_redactions(findings: readonly Finding[]): Finding[] {
  const candidates = findings.filter(is_auto_redactable);
  // Stable: equal confidences keep their list order.
  candidates.sort((a, b) => b.confidence - a.confidence);
  const chosen: Finding[] = [];
  for (const candidate of candidates) {
    if (chosen.some((kept) => overlap_ratio(kept.box, candidate.box) >= AUTO_REDACT_REDUNDANT_OVERLAP)) continue;
    chosen.push(candidate);
  }
  return chosen;
}
