import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { reaches_end_of_data } from "./image_completeness";

let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "snapveil-complete-"));
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));

/** A 37 x 23 picture written by ImageMagick with the given output options; `name` may carry a format prefix. */
function encoded(name: string, ...options: string[]): Uint8Array {
  const [format, file] = name.includes(":") ? name.split(":") : ["", name];
  const out = join(folder, file);
  execFileSync("convert", ["-size", "37x23", "plasma:", "-seed", "7", ...options, format ? `${format}:${out}` : out]);
  return new Uint8Array(readFileSync(out));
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
  const files: Array<[string, () => Uint8Array]> = [
    ["PNG, 8-bit RGB", () => encoded("PNG24:rgb.png")],
    ["PNG, 16-bit RGBA", () => encoded("PNG64:rgba16.png", "-alpha", "set", "-depth", "16")],
    ["PNG, palette", () => encoded("PNG8:palette.png", "-colors", "16")],
    ["PNG, 1-bit grey", () => encoded("mono.png", "-monochrome")],
    ["PNG, interlaced", () => encoded("PNG32:interlaced.png", "-interlace", "PNG")],
    ["PNG, interlaced 1-bit grey", () => encoded("interlaced-mono.png", "-monochrome", "-interlace", "PNG")],
    ["JPEG, baseline", () => encoded("baseline.jpg")],
    ["JPEG, progressive", () => encoded("progressive.jpg", "-interlace", "JPEG")],
    ["WebP, lossy", () => encoded("lossy.webp")],
    ["WebP, lossless", () => encoded("lossless.webp", "-define", "webp:lossless=true")],
  ];

  it.each(files)("accepts a whole %s and refuses it cut in half or short of its end", async (_name, make) => {
    const whole = make();
    expect(await reaches_end_of_data(whole)).toBe(true);
    expect(await reaches_end_of_data(half(whole))).toBe(false);
    expect(await reaches_end_of_data(withoutLast(2)(whole))).toBe(false);
  });

  it("refuses a PNG whose complete data holds 10 of its 100 rows", async () => {
    expect(await reaches_end_of_data(png_with_rows(100))).toBe(true);
    expect(await reaches_end_of_data(png_with_rows(10))).toBe(false);
    expect(await reaches_end_of_data(png_with_rows(99))).toBe(false);
  });

  it("refuses a PNG whose compressed data is corrupt, and data that is no image", async () => {
    const corrupt = png_with_rows(100);
    corrupt.fill(0xff, 45, 60);
    expect(await reaches_end_of_data(corrupt)).toBe(false);
    expect(await reaches_end_of_data(new TextEncoder().encode("GIF89a not an image"))).toBe(false);
    expect(await reaches_end_of_data(new Uint8Array())).toBe(false);
  });
});
