import { clone_finding } from "../clone_finding";
import { sort_findings, type Finding, type OcrResult } from "../findings";
import { collect_edge_text_matches } from "./edge_text";
import { finish_rule_matches } from "./finish_rule_matches";
import { collect_keyword_line_matches } from "./keyword_lines";
import { collect_line_rule_matches } from "./line_rules";
import { find_private_key_blocks } from "./private_key_blocks";
import type { RuleMatch } from "./rule_match";

function compute_text_findings(result: OcrResult, width: number, height: number): Finding[] {
  if (!(width > 0) || !(height > 0)) return [];
  const matches: RuleMatch[] = [];
  result.lines.forEach((line, index) => collect_line_rule_matches(matches, line, index));
  collect_keyword_line_matches(result, matches);
  collect_edge_text_matches(result, width, height, matches);
  return sort_findings([...finish_rule_matches(result, matches), ...find_private_key_blocks(result)]);
}

// The workspace recomputes its finding list on every change of its inputs;
// the rules run once per OCR result and image size.
const cache = new WeakMap<OcrResult, Map<string, Finding[]>>();

/**
 * The text findings of an OCR result for an image of the given size, sorted
 * by risk, then top, then left. Deterministic: the same input gives the same
 * findings with the same ids. Every call returns fresh copies.
 */
export function run_text_rules(result: OcrResult, imageWidth: number, imageHeight: number): Finding[] {
  let bySize = cache.get(result);
  if (!bySize) cache.set(result, (bySize = new Map()));
  const key = `${imageWidth}x${imageHeight}`;
  let findings = bySize.get(key);
  if (!findings) bySize.set(key, (findings = compute_text_findings(result, imageWidth, imageHeight)));
  return findings.map(clone_finding);
}
