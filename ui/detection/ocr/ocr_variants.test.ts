import { describe, expect, it } from "vitest";
import {
  adaptive_threshold,
  grey_pgm,
  luma_percentile,
  measure_luma,
  ocr_copy_size,
  plan_variants,
  stretch_contrast,
} from "./ocr_variants";

describe("OCR copies", () => {
  it("a grey copy for the program is one PGM file of its bytes", () => {
    const file = grey_pgm(new Uint8Array([0, 128, 255, 7, 8, 9]), { width: 3, height: 2 });
    expect(new TextDecoder("latin1").decode(file.subarray(0, 11))).toBe("P5\n3 2\n255\n");
    expect([...file.subarray(11)]).toEqual([0, 128, 255, 7, 8, 9]);
  });

  it.each([
    [999, 500, 1499, 750],
    [1000, 500, 1000, 500],
    [4000, 3000, 2000, 1500],
    [1, 1, 2, 2],
    [20000, 10, 2000, 1],
  ])("a %i x %i source gets a %i x %i copy", (w, h, cw, ch) => {
    expect(ocr_copy_size(w, h)).toEqual({ width: cw, height: ch });
  });

  it.each([
    [115, 1000, false, false],
    [114, 1000, true, false],
    [88, 1000, true, false],
    [87, 1000, true, true],
    [255, 999, true, false],
  ])("range %i with a longer side of %i: contrast %s, threshold %s", (range, side, enhanced, thresholded) => {
    expect(plan_variants(range, side)).toEqual({ enhanced, thresholded });
  });

  it("measures luma percentiles and gives nothing once the signal is set", () => {
    const rgba = new Uint8ClampedArray([0, 0, 0, 255, 255, 255, 255, 0, 100, 100, 100, 255, 200, 200, 200, 255]);
    const measured = measure_luma(rgba)!;
    expect([...measured.luma]).toEqual([0, 255, 100, 200]);
    expect(luma_percentile(measured.histogram, 4, 0.04)).toBe(0);
    expect(luma_percentile(measured.histogram, 4, 0.96)).toBe(255);
    expect(luma_percentile(measured.histogram, 4, 0.5)).toBe(100);
    const controller = new AbortController();
    controller.abort();
    expect(measure_luma(rgba, controller.signal)).toBeUndefined();
  });

  it("turns a uniform image into an all-black contrast copy and an all-white threshold copy", () => {
    const luma = new Uint8Array(30 * 30).fill(140);
    const contrast = stretch_contrast(luma, 140, 0);
    expect(contrast.every((v) => v === 0)).toBe(true);
    expect(adaptive_threshold(contrast, 30, 30).every((v) => v === 255)).toBe(true);
  });

  it("stretches contrast by the range and clamps", () => {
    expect([...stretch_contrast(new Uint8Array([50, 100, 150, 250]), 50, 100)]).toEqual([0, 128, 255, 255]);
  });

  it("thresholds dark text against its block's mean", () => {
    const width = 30;
    const grey = new Uint8Array(width * width).fill(200);
    grey[5 * width + 5] = 20;
    grey[5 * width + 27] = 195; // second block: within the offset of 6 below its mean
    const out = adaptive_threshold(grey, width, width);
    expect(out[5 * width + 5]).toBe(0);
    expect(out[5 * width + 27]).toBe(255);
    expect(out[0]).toBe(255);
  });
});
