import { describe, expect, it } from "vitest";
import {
  clamp_mask_to_image,
  client_to_image_point,
  mask_for_finding,
  mask_padding_kind,
  rect_from_points,
  type MaskPaddingKind,
} from "./redaction";

describe("mask_for_finding on a 1000 x 500 image", () => {
  const base = { x: 40, y: 100, width: 200, height: 24 };
  const cases: Array<[string, typeof base, boolean, MaskPaddingKind, [number, number, number, number]]> = [
    ["text", base, false, "text", [38, 97, 204, 30]],
    ["credential", base, false, "credential", [39, 97, 203, 30]],
    ["region", base, false, "region", [38, 98, 204, 28]],
    ["text at the left edge", { ...base, x: 6 }, true, "text", [0, 97, 208, 30]],
    ["text at the right edge", { ...base, x: 700, width: 291 }, true, "text", [698, 97, 302, 30]],
    ["text at the bottom edge", { ...base, y: 474 }, true, "text", [38, 471, 204, 29]],
    ["fractional box", { x: 40.5, y: 100.2, width: 199.6, height: 24.4 }, false, "text", [38, 97, 205, 31]],
    ["region ignores atEdge", { ...base, x: 1 }, true, "region", [0, 98, 203, 28]],
    ["height 8 pads one pixel", { ...base, height: 8 }, false, "text", [38, 99, 204, 10]],
    ["box right of the image", { x: 1200, y: 10, width: 50, height: 10 }, false, "text", [1000, 9, 0, 12]],
  ];
  it.each(cases)("%s", (_name, box, atEdge, kind, [x, y, width, height]) => {
    expect(mask_for_finding(box, 1000, 500, atEdge, kind)).toEqual({ x, y, width, height });
  });
});

describe("mask_padding_kind", () => {
  it.each([
    [["visual_code", "edge_text"], "region"],
    [["edge_text", "api_key"], "text"],
    [["email", "password"], "credential"],
    [["private_key"], "credential"],
    [["face"], "text"],
  ] as const)("%j gives %s", (categories, kind) => {
    expect(mask_padding_kind(categories)).toBe(kind);
  });
});

describe("clamp_mask_to_image", () => {
  it.each([
    [
      "fractional manual mask rounds outwards",
      { x: 10.4, y: 20.6, width: 5.2, height: 3.1 },
      { x: 10, y: 20, width: 6, height: 4 },
    ],
    ["partly outside is cut", { x: -5, y: 90, width: 20, height: 40 }, { x: 0, y: 90, width: 15, height: 10 }],
    ["wholly outside gives nothing", { x: 1000, y: 0, width: 10, height: 10 }, null],
    ["zero width gives nothing", { x: 1, y: 1, width: 0, height: 10 }, null],
    ["not finite gives nothing", { x: Number.NaN, y: 1, width: 5, height: 5 }, null],
  ])("%s", (_name, mask, expected) => {
    expect(clamp_mask_to_image(mask, 1000, 100)).toEqual(expected);
  });
});

describe("pointer mapping", () => {
  it("maps client points into image pixels, clamped, unrounded", () => {
    const shown = { left: 100, top: 50, width: 500, height: 250 };
    expect(client_to_image_point(350, 175, shown, 1000, 500)).toEqual({ x: 500, y: 250 });
    expect(client_to_image_point(0, 1000, shown, 1000, 500)).toEqual({ x: 0, y: 500 });
    expect(client_to_image_point(100.5, 50, shown, 1000, 500)).toEqual({ x: 1, y: 0 });
    expect(client_to_image_point(300, 100, { ...shown, width: 0 }, 1000, 500)).toEqual({ x: 0, y: 0 });
  });
  it("spans a rectangle from two points in any order", () => {
    expect(rect_from_points({ x: 30, y: 5 }, { x: 10, y: 25 })).toEqual({ x: 10, y: 5, width: 20, height: 20 });
  });
});
