import { describe, expect, it } from "vitest";
import { BEAUTIFY_PRESETS, beautify_shadow, layout_beautified_canvas, type BeautifyOptions } from "./beautify";

const preset = (id: keyof typeof BEAUTIFY_PRESETS, change: Partial<BeautifyOptions> = {}): BeautifyOptions => ({
  ...BEAUTIFY_PRESETS[id],
  ...change,
});

describe("layout_beautified_canvas", () => {
  const cases: Array<
    [string, number, number, BeautifyOptions, [number, number], [number, number, number, number], number]
  > = [
    ["clean-light", 1280, 720, preset("clean-light"), [1360, 800], [40, 40, 1280, 720], 1],
    ["terminal-showcase", 1000, 800, preset("terminal-showcase"), [1578, 888], [289, 44, 1000, 800], 1],
    [
      "16:9 portrait, centre",
      600,
      1600,
      preset("clean-light", { aspect: "16:9" }),
      [2986, 1680],
      [1193, 40, 600, 1600],
      1,
    ],
    [
      "16:9 portrait, left",
      600,
      1600,
      preset("clean-light", { aspect: "16:9", alignment: "left" }),
      [2986, 1680],
      [40, 40, 600, 1600],
      1,
    ],
    [
      "16:9 portrait, right",
      600,
      1600,
      preset("clean-light", { aspect: "16:9", alignment: "right" }),
      [2986, 1680],
      [2346, 40, 600, 1600],
      1,
    ],
    [
      "square landscape",
      800,
      600,
      preset("clean-light", { aspect: "square", alignment: "right" }),
      [880, 880],
      [40, 140, 800, 600],
      1,
    ],
    [
      "8K gradient-studio",
      7680,
      4320,
      preset("gradient-studio"),
      [6495, 3694],
      [46.94, 46.68, 6401.12, 3600.63],
      0.8335,
    ],
    ["10000 x 200", 10000, 200, preset("clean-light"), [8192, 227], [46.4, 32.51, 8099.21, 161.98], 0.8099],
    ["padding 300 is 180", 100, 100, preset("clean-light", { padding: 300 }), [460, 460], [180, 180, 100, 100], 1],
    ["padding -5 is 0", 100, 50, preset("clean-light", { padding: -5 }), [100, 50], [0, 0, 100, 50], 1],
    ["padding 2.5 is 3", 100, 50, preset("clean-light", { padding: 2.5 }), [106, 56], [3, 3, 100, 50], 1],
    ["1 x 1 with padding 180", 1, 1, preset("clean-light", { padding: 180 }), [361, 361], [180, 180, 1, 1], 1],
    [
      "16:9 on a wider screenshot grows the height",
      2000,
      500,
      preset("clean-light", { aspect: "16:9" }),
      [2080, 1170],
      [40, 335, 2000, 500],
      1,
    ],
  ];
  it.each(cases)("%s", (_name, w, h, options, [width, height], [x, y, iw, ih], scale) => {
    const layout = layout_beautified_canvas(w, h, options);
    expect([layout.width, layout.height]).toEqual([width, height]);
    expect(layout.image.x).toBeCloseTo(x, 1);
    expect(layout.image.y).toBeCloseTo(y, 1);
    expect(layout.image.width).toBeCloseTo(iw, 1);
    expect(layout.image.height).toBeCloseTo(ih, 1);
    expect(layout.scale).toBeCloseTo(scale, 4);
    expect(layout.width).toBeLessThanOrEqual(8192);
    expect(layout.width * layout.height).toBeLessThanOrEqual(24_000_000);
  });

  it.each([
    [0, 10],
    [10, -1],
    [Number.NaN, 10],
    [10, Number.POSITIVE_INFINITY],
  ])("refuses %s x %s", (w, h) => {
    expect(() => layout_beautified_canvas(w, h, preset("clean-light"))).toThrow(
      "The screenshot dimensions are invalid.",
    );
  });
});

describe("beautify_shadow", () => {
  it.each([
    [40, 1, 14, 4.8],
    [56, 1, 19.6, 6.72],
    [44, 1, 15.4, 5.28],
    [180, 1, 34, 14],
    [0, 1, 6, 3],
  ])("padding %s at scale %s", (padding, scale, blur, offsetY) => {
    const shadow = beautify_shadow(padding, scale);
    expect(shadow.blur).toBeCloseTo(blur, 6);
    expect(shadow.offsetY).toBeCloseTo(offsetY, 6);
  });
});
