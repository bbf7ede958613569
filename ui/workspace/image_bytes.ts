// Reading the headers of image files: their format, integers, tags, and the marker
// segments of a JPEG.

export function u16be(b: Uint8Array, at: number): number {
  return (b[at] << 8) | b[at + 1];
}
export function u32be(b: Uint8Array, at: number): number {
  return ((b[at] << 24) >>> 0) + (b[at + 1] << 16) + (b[at + 2] << 8) + b[at + 3];
}
export function u16le(b: Uint8Array, at: number): number {
  return b[at] | (b[at + 1] << 8);
}
export function u24le(b: Uint8Array, at: number): number {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
}
export function u32le(b: Uint8Array, at: number): number {
  return u24le(b, at) + ((b[at + 3] << 24) >>> 0);
}
export function i32le(b: Uint8Array, at: number): number {
  return u24le(b, at) | (b[at + 3] << 24);
}
export function ascii(b: Uint8Array, at: number, length: number): string {
  return String.fromCharCode(...b.subarray(at, at + length));
}

export type ImageFormat = "png" | "jpeg" | "webp" | "gif" | "bmp";

/** The format whose signature begins the data, or null. */
export function image_format_of(b: Uint8Array): ImageFormat | null {
  if (b.length >= 8 && u32be(b, 0) === 0x89504e47 && u32be(b, 4) === 0x0d0a1a0a) return "png";
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xd8) return "jpeg";
  if (b.length >= 12 && ascii(b, 0, 4) === "RIFF" && ascii(b, 8, 4) === "WEBP") return "webp";
  if (b.length >= 6 && (ascii(b, 0, 6) === "GIF87a" || ascii(b, 0, 6) === "GIF89a")) return "gif";
  if (b.length >= 2 && ascii(b, 0, 2) === "BM") return "bmp";
  return null;
}

export interface BmpHeader {
  width: number;
  /** Rows stored top-down state a negative height; this is its size. */
  height: number;
  bitsPerPixel: number;
  /** 0 for plain pixels; 3 and 6 for pixels with bit masks. */
  compression: number;
  /** Where the pixel rows start. */
  dataOffset: number;
}

/** The fields of a BMP's file and info headers, or null where they are cut off or of no known kind. */
export function bmp_header(b: Uint8Array): BmpHeader | null {
  if (b.length < 18 || ascii(b, 0, 2) !== "BM") return null;
  const infoSize = u32le(b, 14);
  const dataOffset = u32le(b, 10);
  if ((infoSize !== 12 && infoSize < 40) || 14 + infoSize > b.length) return null;
  if (infoSize === 12) {
    return { width: u16le(b, 18), height: u16le(b, 20), bitsPerPixel: u16le(b, 24), compression: 0, dataOffset };
  }
  const height = i32le(b, 22);
  return {
    width: i32le(b, 18),
    height: Math.abs(height),
    bitsPerPixel: u16le(b, 28),
    compression: u32le(b, 30),
    dataOffset,
  };
}

export interface JpegSegment {
  marker: number;
  /** Where the segment's marker starts. */
  at: number;
}

/** Whether a JPEG marker begins a frame header (a start of frame, not a table or an arithmetic-coding marker). */
export function is_jpeg_frame_marker(marker: number): boolean {
  return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
}

function is_standalone_marker(marker: number): boolean {
  return marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

/**
 * The marker segments of a JPEG after its start marker, in order; the entropy-coded data
 * after each scan header is skipped. Returns true on reaching the end marker, false where
 * the data is malformed or cut off.
 */
export function* jpeg_segments(b: Uint8Array): Generator<JpegSegment, boolean> {
  let at = 2;
  while (at + 2 <= b.length) {
    if (b[at] !== 0xff) return false;
    const marker = b[at + 1];
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    if (marker === 0xd9) return true;
    if (is_standalone_marker(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > b.length) return false;
    const length = u16be(b, at + 2);
    if (length < 2 || at + 2 + length > b.length) return false;
    yield { marker, at };
    at += 2 + length;
    if (marker !== 0xda) continue;
    // Entropy-coded data runs to the next marker other than a stuffed zero or a restart.
    while (at + 1 < b.length && !(b[at] === 0xff && b[at + 1] !== 0x00 && !(b[at + 1] >= 0xd0 && b[at + 1] <= 0xd7))) {
      at += 1;
    }
    if (at + 1 >= b.length) return false;
  }
  return false;
}
