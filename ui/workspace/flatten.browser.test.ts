// Flattening, Beautify and intake checks on real pixels in Chromium.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { open_browser, serve_folder, type BrowserSession, type StaticServer } from "../testing/browser";
import { build_test_page, type BuiltPage } from "../testing/test_page";
import type { Pixels } from "../testing/pages/pixels";

let built: BuiltPage;
let server: StaticServer;
let session: BrowserSession;

beforeAll(async () => {
  built = await build_test_page("pixels");
  server = await serve_folder(built.dir);
  session = await open_browser();
  await session.page.goto(`${server.origin}${built.path}`);
  await session.page.waitForFunction(() => "snapveilPixels" in window);
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  await built?.remove();
});

function pixel(p: Pixels, x: number, y: number): number[] {
  const i = (y * p.width + x) * 4;
  return p.data.slice(i, i + 4);
}

function inside(masks: Array<[number, number, number, number]>, x: number, y: number): boolean {
  return masks.some(([mx, my, mw, mh]) => x >= mx && x < mx + mw && y >= my && y < my + mh);
}

describe("flatten_redactions_to_png", () => {
  it("writes every mask pixel as opaque black and leaves every other pixel as it was", async () => {
    const masks = [
      { x: 20.4, y: 10.6, width: 30.2, height: 20.1 },
      { x: -10, y: 50, width: 25, height: 8 },
      { x: 180, y: 100, width: 100, height: 100 },
      { x: 60, y: 60, width: 0, height: 10 },
      { x: 500, y: 0, width: 10, height: 10 },
    ];
    const drawn: Array<[number, number, number, number]> = [
      [20, 10, 31, 21],
      [0, 50, 15, 8],
      [180, 100, 20, 20],
    ];
    const { type, source, output } = await session.page.evaluate(
      (m) => window.snapveilPixels.flatten_noise(200, 120, m),
      masks,
    );
    expect(type).toBe("image/png");
    expect([output.width, output.height]).toEqual([200, 120]);
    let masked = 0;
    for (let y = 0; y < 120; y++) {
      for (let x = 0; x < 200; x++) {
        if (inside(drawn, x, y)) {
          masked++;
          expect(pixel(output, x, y), `mask pixel ${x},${y}`).toEqual([0, 0, 0, 255]);
        } else {
          expect(pixel(output, x, y), `pixel ${x},${y}`).toEqual(pixel(source, x, y));
        }
      }
    }
    expect(masked).toBe(31 * 21 + 15 * 8 + 20 * 20);
  });

  it("keeps a transparent source transparent outside the masks", async () => {
    const masks = [{ x: 10, y: 40, width: 20, height: 30 }];
    const { output } = await session.page.evaluate((m) => window.snapveilPixels.flatten_noise(64, 80, m, 50), masks);
    expect(pixel(output, 5, 60)[3]).toBe(0);
    expect(pixel(output, 50, 79)[3]).toBe(0);
    expect(pixel(output, 15, 60)).toEqual([0, 0, 0, 255]);
    expect(pixel(output, 15, 45)).toEqual([0, 0, 0, 255]);
    expect(pixel(output, 40, 10)[3]).toBe(255);
  });

  it("carries none of the source file's metadata", async () => {
    const secret = "password=hunter2-in-metadata";
    const result = await session.page.evaluate((s) => window.snapveilPixels.flatten_with_metadata(s), secret);
    expect(result.sourceHasSecret).toBe(true);
    expect(result.outputText).not.toContain(secret);
    expect(result.outputText).not.toContain("tEXt");
    expect([result.width, result.height]).toEqual([32, 16]);
  });
});

describe("render_beautified_png scaled to about one half", () => {
  it.each(["clean-light", "clean-dark"] as const)(
    "shows no trace of a secret next to its masks (%s)",
    async (preset) => {
      const result = await session.page.evaluate((p) => window.snapveilPixels.beautify_secret(p), preset);
      expect(result.scale).toBeGreaterThan(0.4);
      expect(result.scale).toBeLessThan(0.6);
      expect(result.width).toBeLessThanOrEqual(8192);
      expect(result.worstGreen).toBeLessThanOrEqual(4);
    },
  );
});

describe("render_beautified_png background and corners", () => {
  it("keeps everything outside the card transparent with a transparent preset, and cuts a corner mask with the card", async () => {
    const { layout, output } = await session.page.evaluate(() => window.snapveilPixels.beautify_corner("minimal"));
    const { x, y } = layout.image;
    expect(pixel(output, 0, 0)[3]).toBe(0);
    expect(pixel(output, x + 1, y + 1)[3]).toBe(0);
    expect(pixel(output, x + 30, y + 20)).toEqual([0, 0, 0, 255]);
    expect(pixel(output, x + 100, y + 50)).toEqual([255, 255, 255, 255]);
  });

  it("is opaque everywhere without transparency, the corner showing the background", async () => {
    const { layout, output } = await session.page.evaluate(() => window.snapveilPixels.beautify_corner("clean-dark"));
    const { x, y } = layout.image;
    for (let i = 3; i < output.data.length; i += 4) expect(output.data[i]).toBe(255);
    expect(pixel(output, x + 1, y + 1)).toEqual([0x17, 0x1b, 0x24, 255]);
    expect(pixel(output, x + 30, y + 20)).toEqual([0, 0, 0, 255]);
  });
});

describe("probe_image_file", () => {
  it.each([
    ["complete", { ok: true, dimensions: { width: 64, height: 48 } }],
    ["jpeg", { ok: true, dimensions: { width: 64, height: 48 } }],
    ["webp", { ok: true, dimensions: { width: 64, height: 48 } }],
    ["truncated", { ok: false, reason: "unreadable" }],
    ["zero-width", { ok: false, reason: "dimensions" }],
    ["huge", { ok: false, reason: "dimensions" }],
  ] as const)("%s image", async (kind, expected) => {
    expect(await session.page.evaluate((k) => window.snapveilPixels.probe(k), kind)).toEqual(expected);
  });
});
