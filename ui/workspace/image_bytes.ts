// Reading the headers of PNG, JPEG and WebP files: integers, tags, and the marker segments of a JPEG.

export function u16be(b: Uint8Array, at: number): number {
  return (b[at] << 8) | b[at + 1];
}
export function u32be(b: Uint8Array, at: number): number {
  return ((b[at] << 24) >>> 0) + (b[at + 1] << 16) + (b[at + 2] << 8) + b[at + 3];
}
export function u24le(b: Uint8Array, at: number): number {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
}
export function u32le(b: Uint8Array, at: number): number {
  return u24le(b, at) + ((b[at + 3] << 24) >>> 0);
}
export function ascii(b: Uint8Array, at: number, length: number): string {
  return String.fromCharCode(...b.subarray(at, at + length));
}

export interface JpegSegment {
  marker: number;
  /** Where the segment's marker starts. */
  at: number;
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
