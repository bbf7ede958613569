import { sort_findings, type Finding, type OcrResult } from "../findings";
import { collect_edge_text_matches } from "./edge_text";
import { finish_rule_matches } from "./finish_rule_matches";
import { collect_keyword_line_matches } from "./keyword_lines";
import { collect_line_rule_matches } from "./line_rules";
import { find_private_key_blocks } from "./private_key_blocks";
import type { RuleMatch } from "./rule_match";

/**
 * The text findings of an OCR result for an image of the given size, sorted
 * by risk, then top, then left. Deterministic: the same input gives the same
 * findings with the same ids. The local scan runs it once per OCR result.
 */
export function run_text_rules(result: OcrResult, imageWidth: number, imageHeight: number): Finding[] {
  if (!(imageWidth > 0) || !(imageHeight > 0)) return [];
  const matches: RuleMatch[] = [];
  result.lines.forEach((line, index) => collect_line_rule_matches(matches, line, index));
  collect_keyword_line_matches(result, matches);
  collect_edge_text_matches(result, imageWidth, imageHeight, matches);
  return sort_findings([...finish_rule_matches(result, matches), ...find_private_key_blocks(result)]);
}
