import { describe, expect, it } from "vitest";
import { CLIPBOARD_FORMATS, dimensions_in_range, read_image_dimensions } from "./image_probe";

function bytes(...parts: Array<number[] | string>): Uint8Array {
  const out: number[] = [];
  for (const part of parts) out.push(...(typeof part === "string" ? [...part].map((c) => c.charCodeAt(0)) : part));
  return Uint8Array.from(out);
}
const u32be = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const u16be = (n: number) => [(n >>> 8) & 255, n & 255];
const u16le = (n: number) => [n & 255, (n >>> 8) & 255];
const u24le = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255];
const u32le = (n: number) => [...u16le(n & 0xffff), ...u16le(n >>> 16)];
const bmp = (infoSize: number, fields: number[]) =>
  bytes("BM", new Array(8).fill(0), u32le(14 + infoSize), u32le(infoSize), fields, new Array(infoSize).fill(0));

const png = (w: number, h: number) =>
  bytes([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], u32be(13), "IHDR", u32be(w), u32be(h), [8, 6, 0, 0, 0]);
const jpeg = (w: number, h: number, marker = 0xc0) =>
  bytes(
    [0xff, 0xd8],
    [0xff, 0xe1],
    u16be(8),
    "Exif\0\0",
    [0xff, 0xdb],
    u16be(4),
    [0, 0],
    [0xff, marker],
    u16be(11),
    [8],
    u16be(h),
    u16be(w),
    [1, 1, 0x11, 0],
  );
const riff = (chunk: string, payload: number[]) =>
  bytes("RIFF", [0, 0, 0, 0], "WEBP", chunk, [0, 0, 0, 0], payload, new Array(16).fill(0));

describe("read_image_dimensions", () => {
  it.each([
    ["PNG", png(3840, 2160), { width: 3840, height: 2160 }],
    ["baseline JPEG after APP and DQT segments", jpeg(1920, 1080), { width: 1920, height: 1080 }],
    ["progressive JPEG", jpeg(640, 480, 0xc2), { width: 640, height: 480 }],
    [
      "lossy WebP",
      riff("VP8 ", [0, 0, 0, 0x9d, 0x01, 0x2a, ...u16le(800), ...u16le(600)]),
      { width: 800, height: 600 },
    ],
    ["lossless WebP", riff("VP8L", [0x2f, 0xff, 0xc0, 0x63, 0x00]), { width: 256, height: 400 }],
    ["extended WebP", riff("VP8X", [0, 0, 0, 0, ...u24le(4095), ...u24le(2047)]), { width: 4096, height: 2048 }],
  ])("%s", (_name, data, expected) => {
    expect(read_image_dimensions(data)).toEqual(expected);
  });

  it.each([
    ["GIF", bytes("GIF89a", u16le(1200), u16le(900)), { width: 1200, height: 900 }],
    ["BMP", bmp(40, [...u32le(1920), ...u32le(1080)]), { width: 1920, height: 1080 }],
    ["top-down BMP", bmp(124, [...u32le(8000), ...u32le(-8000 >>> 0)]), { width: 8000, height: 8000 }],
    ["BMP with a core header", bmp(12, [...u16le(640), ...u16le(480)]), { width: 640, height: 480 }],
  ])("%s from the clipboard, which alone may hold those formats", (_name, data, expected) => {
    expect(read_image_dimensions(data, CLIPBOARD_FORMATS)).toEqual(expected);
    expect(read_image_dimensions(data)).toBeNull();
  });

  it.each([
    ["empty", new Uint8Array(0)],
    ["a BMP cut inside its info header", bmp(40, [...u32le(10), ...u32le(10)]).slice(0, 40)],
    ["a PNG cut inside its header", png(10, 10).slice(0, 20)],
    ["a JPEG without a frame header", bytes([0xff, 0xd8], [0xff, 0xe0], u16be(4), [0, 0])],
    ["a JPEG with a broken segment", bytes([0xff, 0xd8, 0x00, 0x12, 0x34, 0x56])],
  ])("gives null for %s", (_name, data) => {
    expect(read_image_dimensions(data, CLIPBOARD_FORMATS)).toBeNull();
  });
});

describe("dimensions_in_range", () => {
  it.each([
    [1, 1, true],
    [0, 100, false],
    [100, 0, false],
    [32767, 2048, true],
    [32768, 10, false],
    [8192, 8192, true],
    [8192, 8193, false],
    [4294967295, 4294967295, false],
  ])("%s x %s -> %s", (width, height, expected) => {
    expect(dimensions_in_range({ width, height })).toBe(expected);
  });
});
