// Builds OCR results for tests: every character is `charWidth` pixels wide,
// words are the white-space separated parts of each line.
import type { OcrLine, OcrResult, OcrWord } from "../findings";

export interface LineOptions {
  x?: number;
  y?: number;
  height?: number;
  charWidth?: number;
  confidence?: number;
  /** Confidence per word, by word index. */
  wordConfidences?: number[];
}

export function ocr_line(text: string, options: LineOptions = {}): OcrLine {
  const { x = 100, y = 100, height = 20, charWidth = 10, confidence = 95 } = options;
  const words: OcrWord[] = [];
  for (const part of text.matchAll(/\S+/g)) {
    words.push({
      text: part[0],
      confidence: options.wordConfidences?.[words.length] ?? confidence,
      box: { x: x + part.index * charWidth, y, width: part[0].length * charWidth, height },
    });
  }
  return { text, confidence, box: { x, y, width: text.length * charWidth, height }, words };
}

/** A line of words placed by hand: [text, left, right, confidence?]; the text joins them with spaces. */
export function placed_line(words: [string, number, number, number?][], y = 100, height = 20): OcrLine {
  const placed: OcrWord[] = words.map(([text, left, right, confidence = 95]) => ({
    text,
    confidence,
    box: { x: left, y, width: right - left, height },
  }));
  const left = Math.min(...placed.map((word) => word.box.x));
  const right = Math.max(...placed.map((word) => word.box.x + word.box.width));
  return {
    text: words.map(([text]) => text).join(" "),
    confidence: 90,
    box: { x: left, y, width: right - left, height },
    words: placed,
  };
}

/** An OCR result of the given lines. */
export function result_of(lines: OcrLine[]): OcrResult {
  return { text: lines.map((line) => line.text).join("\n"), lines, words: lines.flatMap((line) => line.words) };
}

/** One line per text, 30 pixels apart from y = 100. */
export function ocr_result(texts: string[], options: LineOptions = {}): OcrResult {
  return result_of(texts.map((text, index) => ocr_line(text, { ...options, y: (options.y ?? 100) + index * 30 })));
}
