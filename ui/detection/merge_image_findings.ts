import { clone_finding } from "./clone_finding";
import { RISK_ORDER, join_reason, sort_findings, type Finding } from "./findings";
import { overlap_ratio } from "./overlap_ratio";
import { union_rect } from "./union_rects";

/** Least overlap at which a decoded code joins a finding instead of standing alone. */
export const CODE_MERGE_OVERLAP = 0.55;

/**
 * Joins the image findings (the code finding, then the faces) with the text
 * findings: a code covering a listed finding by at least 0.55 becomes part of
 * it; everything else is appended. Sorted by risk, then top, then left. The
 * inputs are left unchanged.
 */
export function merge_image_findings(textFindings: readonly Finding[], imageFindings: readonly Finding[]): Finding[] {
  const merged = textFindings.map(clone_finding);
  for (const image of imageFindings) {
    const target = image.categories.includes("visual_code")
      ? merged.find((finding) => overlap_ratio(finding.box, image.box) >= CODE_MERGE_OVERLAP)
      : undefined;
    if (!target) {
      merged.push(clone_finding(image));
      continue;
    }
    target.box = union_rect(target.box, image.box);
    for (const category of image.categories)
      if (!target.categories.includes(category)) target.categories.push(category);
    for (const source of image.source) if (!target.source.includes(source)) target.source.push(source);
    if (RISK_ORDER[image.risk] > RISK_ORDER[target.risk]) target.risk = image.risk;
    target.reason = join_reason(target.reason, image.reason);
  }
  return sort_findings(merged);
}
