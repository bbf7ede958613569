// The edge pass of the text rules: words touching the screenshot border, and
// credentials whose value may run off the right edge.

import type { ImageRect, OcrResult } from "../findings";
import { is_adjacent_word, locate_words_in_line, x_after_credential_label, type LocatedWord } from "../line_geometry";
import { union_rect } from "../union_rects";
import { CREDENTIAL_KEYWORD_PATTERN } from "./patterns";
import type { RuleMatch } from "./rule_match";

export const EDGE_TEXT_REASON = "Text touches the screenshot edge and may be clipped";
export const CLIPPED_CREDENTIAL_REASON = "Possible clipped credential — only part of the value is visible.";

const FRAGMENT_TEXT = /^[A-Za-z0-9_-]+$/;

const rightOf = (box: ImageRect) => box.x + box.width;
const bottomOf = (box: ImageRect) => box.y + box.height;

/** Located words of a line by left edge, right-most first (ties in word order). */
function by_left_edge_descending(located: readonly LocatedWord[]): LocatedWord[] {
  return located.filter((other) => other.start >= 0).sort((a, b) => b.word.box.x - a.word.box.x);
}

/** Located words that end before `word` in the text and lie left of it, nearest first. */
function* left_neighbours(ordered: readonly LocatedWord[], word: LocatedWord): Generator<LocatedWord> {
  for (const other of ordered) {
    if (other.end <= word.start && other.word.box.x < word.word.box.x) yield other;
  }
}

/**
 * Appends an `edge_text` hit for every located word that touches the image
 * border. A word at the right border that is a short unsure fragment or
 * follows a credential label gets a box widened to the left and reaching the
 * right edge; below a keyword line, short fragments are joined with their
 * left neighbours.
 */
export function collect_edge_text_matches(result: OcrResult, w: number, h: number, matches: RuleMatch[]): void {
  const mx = Math.max(3, 0.008 * w);
  const my = Math.max(2, 0.005 * h);
  result.lines.forEach((line, i) => {
    const located = locate_words_in_line(line);
    let ordered: LocatedWord[] | null = null;
    for (const current of located) {
      if (current.start < 0) continue;
      const { word } = current;
      const p = word.box;
      const touches = p.x <= mx || p.y <= my || rightOf(p) >= w - mx || bottomOf(p) >= h - my;
      if (!touches) continue;
      const nearRight = rightOf(p) >= w - 2 * mx;
      const unsure = word.confidence < 70 && word.text.length <= 4;
      const labelX = nearRight ? x_after_credential_label(line, current.start) : null;
      let box: ImageRect = { ...p };
      let reason = EDGE_TEXT_REASON;

      if (nearRight && (unsure || labelX !== null)) {
        ordered ??= by_left_edge_descending(located);
        const above = i > 0 ? result.lines[i - 1] : undefined;
        const keywordAbove =
          above !== undefined &&
          CREDENTIAL_KEYWORD_PATTERN.test(above.text) &&
          line.box.y - bottomOf(above.box) <= Math.max(30, 2.5 * above.box.height);

        if (unsure && keywordAbove) {
          const run: LocatedWord[] = [current];
          let runBox: ImageRect = { ...p };
          for (const candidate of left_neighbours(ordered, current)) {
            if (!FRAGMENT_TEXT.test(candidate.word.text) || !is_adjacent_word(candidate.word.box, runBox)) break;
            run.push(candidate);
            runBox = union_rect(runBox, candidate.word.box);
          }
          run.reverse();
          const left = run.reduce((min, part) => Math.min(min, part.word.box.x), Infinity);
          const right = run.reduce((max, part) => Math.max(max, rightOf(part.word.box)), -Infinity);
          const boxLeft = Math.max(0, Math.min(left, right - 6 * p.height));
          const top = Math.max(0, runBox.y);
          matches.push({
            lineIndex: i,
            start: run[0].start,
            end: current.end,
            text: run.map((part) => part.word.text).join(""),
            category: "edge_text",
            risk: "medium",
            reason: CLIPPED_CREDENTIAL_REASON,
            confidence: word.confidence,
            box: {
              x: boxLeft,
              y: top,
              width: Math.max(0, Math.min(w, right) - boxLeft),
              height: Math.max(0, Math.min(h, bottomOf(runBox)) - top),
            },
          });
          continue;
        }

        let runLeft = p.x;
        let runTop = p.y;
        let runBottom = bottomOf(p);
        for (const candidate of left_neighbours(ordered, current)) {
          const runBox = { x: runLeft, y: runTop, width: rightOf(p) - runLeft, height: runBottom - runTop };
          const c = candidate.word.box;
          if (!is_adjacent_word(c, runBox)) break;
          runLeft = Math.min(runLeft, c.x);
          runTop = Math.min(runTop, c.y);
          runBottom = Math.max(runBottom, bottomOf(c));
        }
        const runWidth = rightOf(p) - runLeft;
        const labelIsNear = labelX !== null && labelX < p.x && w - labelX <= Math.max(0.55 * w, 16 * p.height);
        const start = labelIsNear
          ? labelX
          : Math.max(runLeft, w - Math.min(Math.max(6 * p.height, runWidth), 10 * p.height));
        box = {
          x: Math.max(0, start),
          y: runTop,
          width: Math.max(0, w - Math.max(0, start)),
          height: Math.max(p.height, runBottom - runTop),
        };
        reason = CLIPPED_CREDENTIAL_REASON;
      }

      matches.push({
        lineIndex: i,
        start: current.start,
        end: current.end,
        text: word.text,
        category: "edge_text",
        risk: "medium",
        reason,
        confidence: word.confidence,
        box,
      });
    }
  });
}
