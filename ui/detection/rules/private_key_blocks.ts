import type { Finding, OcrResult } from "../findings";
import { union_of_rects } from "../union_rects";
import { PRIVATE_KEY_BEGIN_PATTERN, PRIVATE_KEY_END_PATTERN } from "./patterns";

/** A block without its end marker is cut after this many lines. */
const MAX_BLOCK_LINES = 200;

/**
 * One finding per PEM private-key block: from a begin marker to the first end
 * marker within the next 199 lines, or at most 200 lines when none is found.
 * Blocks never overlap; the key's contents never enter the finding's text.
 */
export function find_private_key_blocks(result: OcrResult): Finding[] {
  const { lines } = result;
  const blocks: Finding[] = [];
  let t = 0;
  while (t < lines.length) {
    if (!PRIVATE_KEY_BEGIN_PATTERN.test(lines[t].text)) {
      t += 1;
      continue;
    }
    const limit = Math.min(lines.length - 1, t + MAX_BLOCK_LINES - 1);
    let last = -1;
    for (let e = t + 1; e <= limit; e += 1) {
      if (PRIVATE_KEY_END_PATTERN.test(lines[e].text)) {
        last = e;
        break;
      }
    }
    const closed = last >= 0;
    if (!closed) last = limit;
    const block = lines.slice(t, last + 1);
    blocks.push({
      id: `private-key-${t}-${last}`,
      text: `Private key block (${block.length} OCR lines; contents hidden)`,
      categories: ["private_key"],
      risk: "high",
      reason: closed
        ? "Private-key block detected locally; review and redact the complete block"
        : "Private-key header found; OCR did not find its matching end marker",
      box: union_of_rects(
        block.map((line) => line.box),
        block[0].box,
      ),
      confidence: block.reduce((sum, line) => sum + line.confidence, 0) / block.length,
      source: ["ocr_rules"],
    });
    t = last + 1;
  }
  return blocks;
}
