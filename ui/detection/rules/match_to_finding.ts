import type { Finding, ImageRect, OcrLine } from "../findings";
import { found_words_overlapping } from "../line_geometry";
import { union_of_rects } from "../union_rects";
import { GLUED_LABEL_PATTERN } from "./patterns";
import type { RuleMatch } from "./rule_match";

/**
 * The finding of a rule hit on its line: id from the hit's span, box over the
 * covered parts of the located words (an opening quote before the value is
 * covered too), confidence of the covered words unless the hit carries one.
 */
export function match_to_finding(match: RuleMatch, line: OcrLine): Finding {
  const before = match.start > 0 ? line.text[match.start - 1] : "";
  const coverStart = before === '"' || before === "'" ? match.start - 1 : match.start;
  const parts: ImageRect[] = [];
  const confidences: number[] = [];
  for (const { word, start, end } of found_words_overlapping(line, coverStart, match.end)) {
    const partStart = Math.max(start, coverStart);
    let partEnd = Math.min(end, match.end);
    // OCR may glue a token label and its colon to the value in one word: cover the rest of that word.
    if (
      match.category === "api_key" &&
      start < match.start &&
      GLUED_LABEL_PATTERN.test(word.text.slice(0, match.start - start))
    ) {
      partEnd = end;
    }
    const n = Math.max(1, word.text.length);
    parts.push({
      x: word.box.x + (word.box.width * (partStart - start)) / n,
      y: word.box.y,
      width: (word.box.width * (partEnd - partStart)) / n,
      height: word.box.height,
    });
    confidences.push(word.confidence);
  }
  const confidence =
    match.confidence ??
    (confidences.length > 0
      ? confidences.reduce((sum, value) => sum + value, 0) / confidences.length
      : line.confidence);
  return {
    id: `${match.lineIndex}-${match.start}-${match.end}`,
    text: match.text,
    categories: [match.category],
    risk: match.risk,
    reason: match.reason,
    box: match.box ? { ...match.box } : union_of_rects(parts, line.box),
    confidence,
    source: ["ocr_rules"],
  };
}
