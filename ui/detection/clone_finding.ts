import type { Finding } from "./findings";

/** A copy of a finding that shares no list or box with the original. */
export function clone_finding(finding: Finding): Finding {
  return { ...finding, categories: [...finding.categories], box: { ...finding.box }, source: [...finding.source] };
}
