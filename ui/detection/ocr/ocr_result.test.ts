import { describe, expect, it } from "vitest";
import { flatten_ocr_blocks, mean_word_confidence, report_ocr_progress, rescale_ocr_result } from "./ocr_result";

const bbox = (x0: number, y0: number, x1: number, y1: number) => ({ x0, y0, x1, y1 });

describe("OCR results", () => {
  const output = {
    text: "  token abc\n \n",
    blocks: [
      {
        paragraphs: [
          {
            lines: [
              {
                text: " token abc ",
                confidence: 80,
                bbox: bbox(10, 20, 110, 40),
                words: [
                  { text: "token", confidence: 90, bbox: bbox(10, 20, 60, 40) },
                  { text: "  ", confidence: 5, bbox: bbox(60, 20, 62, 40) },
                  { text: "abc", confidence: 70, bbox: bbox(70, 20, 110, 40) },
                ],
              },
              {
                text: "   ",
                confidence: 10,
                bbox: bbox(0, 50, 5, 60),
                words: [{ text: "x", confidence: 30, bbox: bbox(0, 50, 5, 60) }],
              },
            ],
          },
        ],
      },
    ],
  };

  it("flattens blocks into trimmed lines and words, keeping words of empty lines", () => {
    const result = flatten_ocr_blocks(output);
    expect(result.text).toBe("token abc");
    expect(result.lines).toHaveLength(1);
    expect(result.lines[0]).toMatchObject({ text: "token abc", box: { x: 10, y: 20, width: 100, height: 20 } });
    expect(result.lines[0].words.map((w) => w.text)).toEqual(["token", "abc"]);
    expect(result.words.map((w) => w.text)).toEqual(["token", "abc", "x"]);
    expect(mean_word_confidence(result)).toBeCloseTo(190 / 3);
    expect(flatten_ocr_blocks({ text: "", blocks: null })).toEqual({ text: "", lines: [], words: [] });
    expect(mean_word_confidence({ text: "", lines: [], words: [] })).toBe(0);
  });

  it("scales every box of a copy back to source pixels", () => {
    const scaled = rescale_ocr_result(flatten_ocr_blocks(output), 999, 500, 1499, 750);
    expect(scaled.lines[0].box.x).toBeCloseTo((10 * 999) / 1499);
    expect(scaled.lines[0].box.height).toBeCloseTo((20 * 500) / 750);
    expect(scaled.lines[0].words[1].box.width).toBeCloseTo((40 * 999) / 1499);
    expect(scaled.words[2].box.y).toBeCloseTo((50 * 500) / 750);
    expect(scaled.words[0].confidence).toBe(90);
  });

  it.each([
    [0.426, 43],
    [1, 100],
    [Number.NaN, 0],
    [undefined as unknown as number, 0],
  ])("reports a fraction of %s as %i percent", (fraction, percent) => {
    const seen: unknown[] = [];
    report_ocr_progress({ status: "recognizing text", progress: fraction }, (p) => seen.push(p));
    expect(seen).toEqual([{ status: "recognizing text", progress: percent }]);
  });
});
