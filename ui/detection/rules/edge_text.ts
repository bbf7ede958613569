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

const right_of = (box: ImageRect) => box.x + box.width;
const bottom_of = (box: ImageRect) => box.y + box.height;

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
export function collect_edge_text_matches(result: OcrResult, W: number, H: number, matches: RuleMatch[]): void {
  const mx = Math.max(3, 0.008 * W);
  const my = Math.max(2, 0.005 * H);
  result.lines.forEach((line, i) => {
    const located = locate_words_in_line(line);
    let ordered: LocatedWord[] | null = null;
    for (const current of located) {
      if (current.start < 0) continue;
      const { word } = current;
      const p = word.box;
      const touches = p.x <= mx || p.y <= my || right_of(p) >= W - mx || bottom_of(p) >= H - my;
      if (!touches) continue;
      const near_right = right_of(p) >= W - 2 * mx;
      const unsure = word.confidence < 70 && word.text.length <= 4;
      const label_x = near_right ? x_after_credential_label(line, current.start) : null;
      let box: ImageRect = { ...p };
      let reason = EDGE_TEXT_REASON;

      if (near_right && (unsure || label_x !== null)) {
        ordered ??= by_left_edge_descending(located);
        const above = i > 0 ? result.lines[i - 1] : undefined;
        const keyword_above =
          above !== undefined &&
          CREDENTIAL_KEYWORD_PATTERN.test(above.text) &&
          line.box.y - bottom_of(above.box) <= Math.max(30, 2.5 * above.box.height);

        if (unsure && keyword_above) {
          const run: LocatedWord[] = [current];
          let run_box: ImageRect = { ...p };
          for (const candidate of left_neighbours(ordered, current)) {
            if (!FRAGMENT_TEXT.test(candidate.word.text) || !is_adjacent_word(candidate.word.box, run_box)) break;
            run.push(candidate);
            run_box = union_rect(run_box, candidate.word.box);
          }
          run.reverse();
          const left = run.reduce((min, part) => Math.min(min, part.word.box.x), Infinity);
          const right = run.reduce((max, part) => Math.max(max, right_of(part.word.box)), -Infinity);
          const box_left = Math.max(0, Math.min(left, right - 6 * p.height));
          const top = Math.max(0, run_box.y);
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
              x: box_left,
              y: top,
              width: Math.max(0, Math.min(W, right) - box_left),
              height: Math.max(0, Math.min(H, bottom_of(run_box)) - top),
            },
          });
          continue;
        }

        let run_left = p.x;
        let run_top = p.y;
        let run_bottom = bottom_of(p);
        for (const candidate of left_neighbours(ordered, current)) {
          const run_box = { x: run_left, y: run_top, width: right_of(p) - run_left, height: run_bottom - run_top };
          const c = candidate.word.box;
          if (!is_adjacent_word(c, run_box)) break;
          run_left = Math.min(run_left, c.x);
          run_top = Math.min(run_top, c.y);
          run_bottom = Math.max(run_bottom, bottom_of(c));
        }
        const run_width = right_of(p) - run_left;
        const label_is_near = label_x !== null && label_x < p.x && W - label_x <= Math.max(0.55 * W, 16 * p.height);
        const start = label_is_near
          ? label_x
          : Math.max(run_left, W - Math.min(Math.max(6 * p.height, run_width), 10 * p.height));
        box = {
          x: Math.max(0, start),
          y: run_top,
          width: Math.max(0, W - Math.max(0, start)),
          height: Math.max(p.height, run_bottom - run_top),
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
