import type { OcrResult } from "../findings";
import { CREDENTIAL_KEYWORD_PATTERN, INLINE_VALUE_PATTERN } from "./patterns";
import type { RuleMatch } from "./rule_match";

/**
 * A line that holds a credential keyword but no value of its own marks the
 * whole next line, when that line follows closely below.
 */
export function collect_keyword_line_matches(result: OcrResult, matches: RuleMatch[]): void {
  result.lines.forEach((line, k) => {
    if (!CREDENTIAL_KEYWORD_PATTERN.test(line.text) || INLINE_VALUE_PATTERN.test(line.text)) return;
    const next = result.lines[k + 1];
    if (!next || next.text.length < 3) return;
    const gap = next.box.y - (line.box.y + line.box.height);
    if (gap > Math.max(30, 2.5 * line.box.height)) return;
    matches.push({
      lineIndex: k + 1,
      start: 0,
      end: next.text.length,
      text: next.text,
      category: "credential_context",
      risk: "high",
      reason: `Text follows a credential keyword (${line.text.trim()})`,
    });
  });
}
