// Turns the OCR engine's block output into the page's `OcrResult` and measures it.
import type { ImageRect, OcrLine, OcrResult, OcrWord } from "../findings";

export interface OcrProgress {
  status: string;
  /** Whole percent 0..100 of the current engine step. */
  progress: number;
}

export interface EngineBbox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface EngineWord {
  text: string;
  confidence: number;
  bbox: EngineBbox;
}

export interface EngineLine extends EngineWord {
  words: EngineWord[];
}

/** The part of the engine's recognition output the pipeline reads. */
export interface EngineOutput {
  text: string;
  blocks?: { paragraphs: { lines: EngineLine[] }[] }[] | null;
}

/** One progress record of the engine: a status text and a fraction 0..1. */
export interface EngineProgressRecord {
  status: string;
  progress: number;
}

export function bbox_to_rect(bbox: EngineBbox): ImageRect {
  return { x: bbox.x0, y: bbox.y0, width: bbox.x1 - bbox.x0, height: bbox.y1 - bbox.y0 };
}

export function flatten_ocr_blocks(output: EngineOutput): OcrResult {
  const lines: OcrLine[] = [];
  const words: OcrWord[] = [];
  for (const block of output.blocks ?? []) {
    for (const paragraph of block.paragraphs) {
      for (const line of paragraph.lines) {
        const lineWords: OcrWord[] = [];
        for (const word of line.words) {
          const text = word.text.trim();
          if (text) lineWords.push({ text, confidence: word.confidence, box: bbox_to_rect(word.bbox) });
        }
        const text = line.text.trim();
        if (text) lines.push({ text, confidence: line.confidence, box: bbox_to_rect(line.bbox), words: lineWords });
        words.push(...lineWords);
      }
    }
  }
  return { text: (output.text ?? "").trim(), lines, words };
}

export function mean_word_confidence(result: OcrResult): number {
  if (result.words.length === 0) return 0;
  return result.words.reduce((sum, word) => sum + word.confidence, 0) / result.words.length;
}

export function rescale_ocr_result(
  result: OcrResult,
  originalWidth: number,
  originalHeight: number,
  variantWidth: number,
  variantHeight: number,
): OcrResult {
  const sx = originalWidth / variantWidth;
  const sy = originalHeight / variantHeight;
  const scale = (box: ImageRect): ImageRect => ({
    x: box.x * sx,
    y: box.y * sy,
    width: box.width * sx,
    height: box.height * sy,
  });
  const scaleWord = (word: OcrWord): OcrWord => ({ ...word, box: scale(word.box) });
  return {
    text: result.text,
    lines: result.lines.map((line) => ({ ...line, box: scale(line.box), words: line.words.map(scaleWord) })),
    words: result.words.map(scaleWord),
  };
}

export function report_ocr_progress(record: EngineProgressRecord, onProgress: (progress: OcrProgress) => void): void {
  const percent = Number.isFinite(record.progress) ? Math.round(record.progress * 100) : 0;
  onProgress({ status: record.status, progress: percent });
}
