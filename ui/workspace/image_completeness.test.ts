import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { deflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { reaches_end_of_data } from "./image_completeness";

// Pictures of 37 x 23 pixels written once by ImageMagick (see the folder's README).
const FIXTURES = resolve(import.meta.dirname, "../../tests/fixtures/image_formats");

function fixture(file: string): Uint8Array {
  return new Uint8Array(readFileSync(resolve(FIXTURES, file)));
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  out.set(
    Array.from(type, (c) => c.charCodeAt(0)),
    4,
  );
  out.set(data, 8);
  return out; // the checksum is not what this check reads
}

/** An 8-bit RGB PNG of 4 x 100 pixels whose image data holds `rows` rows. */
function png_with_rows(rows: number): Uint8Array {
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, 4);
  new DataView(header.buffer).setUint32(4, 100);
  header.set([8, 2, 0, 0, 0], 8);
  const data = deflateSync(new Uint8Array(rows * (1 + 4 * 3)));
  const parts = [
    new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", data),
    chunk("IEND", new Uint8Array()),
  ];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

const half = (b: Uint8Array) => b.slice(0, Math.floor(b.length / 2));
const withoutLast = (n: number) => (b: Uint8Array) => b.slice(0, b.length - n);

describe("reaches_end_of_data", () => {
  const files: Array<[string, string]> = [
    ["PNG, 8-bit RGB", "rgb.png"],
    ["PNG, 16-bit RGBA", "rgba16.png"],
    ["PNG, palette", "palette.png"],
    ["PNG, 1-bit grey", "mono.png"],
    ["PNG, interlaced", "interlaced.png"],
    ["PNG, interlaced 1-bit grey", "interlaced-mono.png"],
    ["JPEG, baseline", "baseline.jpg"],
    ["JPEG, progressive", "progressive.jpg"],
    ["WebP, lossy", "lossy.webp"],
    ["WebP, lossless", "lossless.webp"],
    ["GIF", "shot.gif"],
    ["GIF, interlaced, two colours", "mono.gif"],
    ["BMP, 24-bit", "rgb.bmp"],
    ["BMP, 32-bit with bit masks", "rgba.bmp"],
    ["BMP, 8-bit palette", "palette.bmp"],
  ];

  it.each(files)("accepts a whole %s and refuses it cut in half or short of its end", async (_name, file) => {
    const whole = fixture(file);
    expect(await reaches_end_of_data(whole)).toBe(true);
    expect(await reaches_end_of_data(half(whole))).toBe(false);
    expect(await reaches_end_of_data(withoutLast(2)(whole))).toBe(false);
  });

  it("refuses a PNG whose complete data holds 10 of its 100 rows", async () => {
    expect(await reaches_end_of_data(png_with_rows(100))).toBe(true);
    expect(await reaches_end_of_data(png_with_rows(10))).toBe(false);
    expect(await reaches_end_of_data(png_with_rows(99))).toBe(false);
  });

  it("refuses a JPEG whose frame uses a quantisation table it never defines", async () => {
    const jpeg = fixture("baseline.jpg");
    expect(await reaches_end_of_data(jpeg)).toBe(true);
    // Each DQT segment's first table renumbered from 0 to 2: the frame's luma table goes missing.
    const renumbered = jpeg.slice();
    for (let at = 2; renumbered[at + 1] !== 0xda; at += 2 + ((renumbered[at + 2] << 8) | renumbered[at + 3])) {
      if (renumbered[at + 1] === 0xdb && (renumbered[at + 4] & 0x0f) === 0) renumbered[at + 4] |= 2;
    }
    expect(await reaches_end_of_data(renumbered)).toBe(false);
  });

  it("refuses a GIF whose first frame leaves part of its screen uncoded, or whose later frame leaves it", async () => {
    const gif = fixture("shot.gif");
    // After the header, the global colour table and a graphic control extension of 8 bytes.
    const frame = 13 + (3 << ((gif[10] & 7) + 1)) + 8;
    expect(gif[frame]).toBe(0x2c);
    const at = (offset: number, value: number) => {
      const changed = gif.slice();
      changed[frame + offset] = value;
      return changed;
    };
    expect(await reaches_end_of_data(gif)).toBe(true);
    expect(await reaches_end_of_data(at(5, 36))).toBe(false); // 36 of the screen's 37 columns
    expect(await reaches_end_of_data(at(1, 1))).toBe(false); // moved one column right, past the screen
  });

  it("refuses a BMP with fewer rows than it states, stored top-down too, and a run-length coded one", async () => {
    const bmp = fixture("rgb.bmp");
    const view = new DataView(bmp.buffer);
    const topDown = bmp.slice();
    new DataView(topDown.buffer).setInt32(22, -view.getInt32(22, true), true);
    expect(await reaches_end_of_data(topDown)).toBe(true);
    const taller = topDown.slice();
    new DataView(taller.buffer).setInt32(22, -8000, true);
    expect(await reaches_end_of_data(taller)).toBe(false);
    expect(await reaches_end_of_data(fixture("rle.bmp"))).toBe(false);
  });

  it("refuses a PNG whose compressed data is corrupt, and data that is no image", async () => {
    const corrupt = png_with_rows(100);
    corrupt.fill(0xff, 45, 60);
    expect(await reaches_end_of_data(corrupt)).toBe(false);
    expect(await reaches_end_of_data(new TextEncoder().encode("GIF89a not an image"))).toBe(false);
    expect(await reaches_end_of_data(new Uint8Array())).toBe(false);
  });
});
