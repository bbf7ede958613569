import { BarcodeFormat, EncodeHintType, QRCodeWriter } from "@zxing/library";
import { describe, expect, it } from "vitest";
import { code_box, dark_pixel_bounds, decode_visual_code, point_bounds } from "./decode_visual_code";

describe("code box geometry", () => {
  it.each([
    [
      "a QR code spanning 100 x 100",
      { minX: 400, minY: 300, maxX: 500, maxY: 400 },
      1600,
      1000,
      { x: 392, y: 292, width: 116, height: 116 },
    ],
    [
      "a barcode read on one row",
      { minX: 200, minY: 300, maxX: 500, maxY: 300 },
      1600,
      1000,
      { x: 176, y: 126, width: 348, height: 348 },
    ],
    [
      "a tiny code (side at least 8 % of the short side, margin at least 6)",
      { minX: 50, minY: 50, maxX: 52, maxY: 51 },
      200,
      100,
      { x: 41, y: 40.5, width: 20, height: 20 },
    ],
    [
      "a code in the corner, cut at the edges",
      { minX: 0, minY: 0, maxX: 40, maxY: 40 },
      1600,
      1000,
      { x: 0, y: 0, width: 66.4, height: 66.4 },
    ],
  ])("%s", (_, bounds, w, h, box) => {
    const result = code_box(bounds, w, h, w, h);
    expect(result.x).toBeCloseTo(box.x);
    expect(result.y).toBeCloseTo(box.y);
    expect(result.width).toBeCloseTo(box.width);
    expect(result.height).toBeCloseTo(box.height);
  });

  it("scales the box of a reduced scan image back to the source", () => {
    expect(code_box({ minX: 400, minY: 300, maxX: 500, maxY: 400 }, 1600, 1200, 4000, 3000)).toEqual({
      x: 392 * 2.5,
      y: 292 * 2.5,
      width: 116 * 2.5,
      height: 116 * 2.5,
    });
  });

  it("grows the bounds of QR finder centres by half a finder pattern", () => {
    const finder = (x: number, y: number) => ({ getX: () => x, getY: () => y, getEstimatedModuleSize: () => 4 });
    const plain = (x: number, y: number) => ({ getX: () => x, getY: () => y });
    const points = [finder(100, 100), finder(200, 100), finder(100, 200), plain(180, 180)];
    expect(point_bounds(points as never)).toEqual({ minX: 86, minY: 86, maxX: 214, maxY: 214 });
    expect(point_bounds([plain(200, 300), plain(500, 300)] as never)).toEqual({
      minX: 200,
      minY: 300,
      maxX: 500,
      maxY: 300,
    });
    expect(point_bounds([])).toBeUndefined();
  });

  it("takes the bounds of dark pixels, none when they lie in one row", () => {
    const grey = new Uint8ClampedArray(10 * 10).fill(255);
    grey[2 * 10 + 3] = 20;
    expect(dark_pixel_bounds(grey, 10, 10)).toBeUndefined();
    grey[7 * 10 + 8] = 95;
    expect(dark_pixel_bounds(grey, 10, 10)).toEqual({ minX: 3, minY: 2, maxX: 8, maxY: 7 });
  });
});

/** RGBA pixels of a QR code drawn with `scale` pixels a module at (left, top). */
function qr_image(
  payload: string,
  width: number,
  height: number,
  left: number,
  top: number,
  scale: number,
  invert = false,
) {
  const matrix = new QRCodeWriter().encode(payload, BarcodeFormat.QR_CODE, 0, 0, new Map([[EncodeHintType.MARGIN, 0]]));
  const rgba = new Uint8ClampedArray(width * height * 4).fill(invert ? 0 : 255);
  for (let y = 0; y < matrix.getHeight() * scale; y += 1) {
    for (let x = 0; x < matrix.getWidth() * scale; x += 1) {
      if (!matrix.get(Math.floor(x / scale), Math.floor(y / scale))) continue;
      const o = ((top + y) * width + left + x) * 4;
      rgba.fill(invert ? 255 : 0, o, o + 3);
    }
  }
  return { rgba, side: matrix.getWidth() * scale };
}

describe("decoding", () => {
  it("finds one QR code, hides its payload and covers the whole code", () => {
    const { rgba, side } = qr_image("password=letmein", 400, 300, 120, 60, 5);
    const [finding] = decode_visual_code(rgba, 400, 300, 800, 600);
    expect(finding).toMatchObject({
      text: "QR code detected (contents hidden)",
      categories: ["visual_code"],
      risk: "high",
      confidence: 100,
      source: ["barcode"],
    });
    expect(finding.id).toBe(`visual-code-${Math.round(finding.box.x)}-${Math.round(finding.box.y)}-11`);
    expect(JSON.stringify(finding)).not.toContain("letmein");
    expect(finding.box.x).toBeLessThanOrEqual(120 * 2);
    expect(finding.box.y).toBeLessThanOrEqual(60 * 2);
    expect(finding.box.x + finding.box.width).toBeGreaterThanOrEqual((120 + side) * 2);
    expect(finding.box.y + finding.box.height).toBeGreaterThanOrEqual((60 + side) * 2);
  });

  it("finds a light code on a dark ground", () => {
    const { rgba } = qr_image("hello", 300, 300, 80, 80, 6, true);
    expect(decode_visual_code(rgba, 300, 300).map((f) => f.text)).toEqual(["QR code detected (contents hidden)"]);
  });

  it.each([
    ["an image without a code", new Uint8ClampedArray(50 * 40 * 4).fill(255), 50, 40],
    ["a short buffer", new Uint8ClampedArray(10), 50, 40],
    ["a zero size", new Uint8ClampedArray(0), 0, 0],
  ])("gives nothing for %s", (_, rgba, w, h) => {
    expect(decode_visual_code(rgba, w, h)).toEqual([]);
  });
});
