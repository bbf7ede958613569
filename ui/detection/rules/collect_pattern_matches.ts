import type { FindingCategory, OcrLine, RiskLevel } from "../findings";
import { is_placeholder_value } from "./placeholder_value";
import type { RuleMatch } from "./rule_match";
import type { TextPattern } from "./text_pattern";

export const PLACEHOLDER_VALUE_REASON = "Placeholder-looking value; review warning, not evidence of a real secret";
const FAKE_PLACEHOLDER_REASON = "Looks like a fake or template placeholder";

/**
 * Adds the hits of one pattern on one line. The value is taken from the first
 * of `groups` that captured a non-empty text (0 is the whole occurrence); a
 * placeholder-looking value is downgraded to low risk and tagged as a
 * placeholder by a second hit on the same span.
 */
export function collect_pattern_matches(
  matches: RuleMatch[],
  line: OcrLine,
  lineIndex: number,
  pattern: TextPattern,
  category: FindingCategory,
  risk: RiskLevel,
  reason: string,
  groups: readonly number[] = [0],
): void {
  for (const occurrence of pattern.find_all(line.text)) {
    const value = groups.map((group) => occurrence.groups[group]).find((span) => span && span.text.length > 0);
    if (!value) continue;
    const span = { lineIndex, start: value.start, end: value.end, text: value.text };
    if (is_placeholder_value(value.text)) {
      matches.push({ ...span, category, risk: "low", reason: PLACEHOLDER_VALUE_REASON });
      if (category !== "placeholder") {
        matches.push({ ...span, category: "placeholder", risk: "low", reason: FAKE_PLACEHOLDER_REASON });
      }
    } else {
      matches.push({ ...span, category, risk, reason });
    }
  }
}
