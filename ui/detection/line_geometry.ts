// Where OCR words lie in their line's text, and the image x position of a
// character offset in a line.

import type { ImageRect, OcrLine, OcrWord } from "./findings";
import { CREDENTIAL_LABEL_PATTERN } from "./rules/patterns";

export interface LocatedWord {
  word: OcrWord;
  /** Span of the word in the line's text, end exclusive; both -1 when not found. */
  start: number;
  end: number;
}

/**
 * Lower case that keeps every offset: characters whose lower case is longer
 * than one code unit stay as they are.
 */
function fold_case(text: string): string {
  const lowered = text.toLowerCase();
  if (lowered.length === text.length) return lowered;
  let folded = "";
  for (const char of text) {
    const lower = char.toLowerCase();
    folded += lower.length === char.length ? lower : char;
  }
  return folded;
}

const locatedCache = new WeakMap<OcrLine, LocatedWord[]>();

/** The words of a line matched left to right in its text, each after the previous one. */
export function locate_words_in_line(line: OcrLine): LocatedWord[] {
  const cached = locatedCache.get(line);
  if (cached) return cached;
  const text = fold_case(line.text);
  // The cursor only moves right, so a text not found once is never found later.
  const missing = new Set<string>();
  let cursor = 0;
  const located = line.words.map((word) => {
    const needle = fold_case(word.text);
    const found = needle.length > 0 && !missing.has(needle) ? text.indexOf(needle, cursor) : -1;
    if (found < 0) {
      missing.add(needle);
      return { word, start: -1, end: -1 };
    }
    cursor = found + needle.length;
    return { word, start: found, end: cursor };
  });
  locatedCache.set(line, located);
  return located;
}

const foundCache = new WeakMap<OcrLine, LocatedWord[]>();

/** The located words of a line that were found in its text; their spans ascend and never overlap. */
function found_words_in_line(line: OcrLine): LocatedWord[] {
  let found = foundCache.get(line);
  if (!found) foundCache.set(line, (found = locate_words_in_line(line).filter((word) => word.start >= 0)));
  return found;
}

/** The found words whose spans reach into start..end, in order. */
export function found_words_overlapping(line: OcrLine, start: number, end: number): LocatedWord[] {
  const found = found_words_in_line(line);
  let low = 0;
  let high = found.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (found[middle].end > start) high = middle;
    else low = middle + 1;
  }
  const covered: LocatedWord[] = [];
  for (let i = low; i < found.length && found[i].start < end; i += 1) covered.push(found[i]);
  return covered;
}

/** The x coordinate of a character offset, or null when no word of the line was located. */
export function x_at_char_offset(line: OcrLine, offset: number): number | null {
  let right: number | null = null;
  for (const { word, start, end } of locate_words_in_line(line)) {
    if (start < 0) continue;
    if (offset <= start) return word.box.x;
    if (offset <= end) return word.box.x + (word.box.width * (offset - start)) / Math.max(1, word.text.length);
    right = word.box.x + word.box.width;
  }
  return right;
}

/** The x just after the last credential label (with its separator) that ends at or before the offset. */
export function x_after_credential_label(line: OcrLine, offset: number): number | null {
  const end = CREDENTIAL_LABEL_PATTERN.last_end(line.text.slice(0, Math.max(0, offset)));
  return end < 0 ? null : x_at_char_offset(line, end);
}

/** Whether `left` is the left neighbour of `run` on the same text line. */
export function is_adjacent_word(left: ImageRect, run: ImageRect): boolean {
  const overlap = Math.min(left.y + left.height, run.y + run.height) - Math.max(left.y, run.y);
  const height = Math.max(left.height, run.height);
  const gap = run.x - (left.x + left.width);
  return overlap >= 0.35 * height && gap >= -0.25 * height && gap <= Math.max(8, 0.8 * height);
}
