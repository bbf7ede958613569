// Whether an image file's data runs to its proper end. Web engines decode a cut-off image
// without complaint and fill the missing part with grey (or leave it blank), so the intake
// walks the file's structure itself: a PNG must reach IEND with compressed data that
// inflates to every row its header announces; a JPEG must define the quantisation tables of
// its frame before its scans, and close its scans with the EOI marker; a WebP must hold
// every byte its RIFF header announces; a GIF must reach its trailer, its first frame
// covering its screen and every frame's compressed data coding all the frame's pixels; a
// BMP must hold every row its header announces, stored plainly.
import {
  ascii,
  bmp_header,
  image_format_of,
  is_jpeg_frame_marker,
  jpeg_segments,
  u16be,
  u16le,
  u32be,
  u32le,
  type ImageFormat,
} from "./image_bytes";

const PNG_CHANNELS: Readonly<Record<number, number>> = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
/** Adam7 passes: first column, first row, column step, row step. */
const ADAM7: ReadonlyArray<readonly [number, number, number, number]> = [
  [0, 0, 8, 8],
  [4, 0, 8, 8],
  [0, 4, 4, 8],
  [2, 0, 4, 4],
  [0, 2, 2, 4],
  [1, 0, 2, 2],
  [0, 1, 1, 2],
];

/** The size of the decompressed image data: one filter byte and the packed pixels per row. */
function png_data_size(width: number, height: number, bitsPerPixel: number, interlaced: boolean): number {
  const rows = (w: number, h: number) => (w > 0 && h > 0 ? h * (1 + Math.ceil((w * bitsPerPixel) / 8)) : 0);
  if (!interlaced) return rows(width, height);
  return ADAM7.reduce(
    (sum, [x0, y0, dx, dy]) => sum + rows(Math.ceil((width - x0) / dx), Math.ceil((height - y0) / dy)),
    0,
  );
}

/** Whether a zlib stream inflates to at least `wanted` bytes; reading stops as soon as it has. */
async function inflates_to_at_least(parts: Uint8Array[], wanted: number): Promise<boolean> {
  const source = new ReadableStream<BufferSource>({
    start(controller) {
      for (const part of parts) controller.enqueue(part as BufferSource);
      controller.close();
    },
  });
  const reader = source.pipeThrough(new DecompressionStream("deflate")).getReader();
  let total = 0;
  try {
    while (total < wanted) {
      const { done, value } = await reader.read();
      if (done) return false;
      total += value.byteLength;
    }
  } catch {
    return false;
  }
  await reader.cancel().catch(() => undefined);
  return true;
}

async function png_complete(b: Uint8Array): Promise<boolean> {
  const idat: Uint8Array[] = [];
  let header: { width: number; height: number; bitsPerPixel: number; interlaced: boolean } | null = null;
  let at = 8;
  while (at + 12 <= b.length) {
    const length = u32be(b, at);
    const type = ascii(b, at + 4, 4);
    const data = at + 8;
    if (data + length + 4 > b.length) return false;
    if (type === "IHDR" && length >= 13) {
      const channels = PNG_CHANNELS[b[data + 9]];
      if (!channels) return false;
      header = {
        width: u32be(b, data),
        height: u32be(b, data + 4),
        bitsPerPixel: channels * b[data + 8],
        interlaced: b[data + 12] === 1,
      };
    }
    if (type === "IDAT") idat.push(b.subarray(data, data + length));
    if (type === "IEND") {
      if (!header || idat.length === 0) return false;
      return inflates_to_at_least(
        idat,
        png_data_size(header.width, header.height, header.bitsPerPixel, header.interlaced),
      );
    }
    at = data + length + 4;
  }
  return false;
}

/** The quantisation tables a DQT segment defines. */
function jpeg_defined_tables(b: Uint8Array, at: number): number[] {
  const end = at + 2 + u16be(b, at + 2);
  const ids: number[] = [];
  for (let table = at + 4; table < end; table += 1 + (b[table] >> 4 ? 128 : 64)) ids.push(b[table] & 0x0f);
  return ids;
}

/** The quantisation tables a frame header's components use. */
function jpeg_used_tables(b: Uint8Array, at: number): number[] {
  const components = at + 10 <= b.length ? b[at + 9] : 0;
  return Array.from({ length: components }, (_, i) => b[at + 12 + 3 * i] & 0x0f);
}

function jpeg_complete(b: Uint8Array): boolean {
  const segments = jpeg_segments(b);
  const defined = new Set<number>();
  let used: number[] = [];
  let scans = 0;
  for (let step = segments.next(); ; step = segments.next()) {
    if (step.done) return step.value && scans > 0;
    const { marker, at } = step.value;
    if (marker === 0xdb) jpeg_defined_tables(b, at).forEach((id) => defined.add(id));
    if (is_jpeg_frame_marker(marker)) used = jpeg_used_tables(b, at);
    // An engine decodes a scan whose quantisation table is missing as a blank picture.
    if (marker === 0xda && !used.every((id) => defined.has(id))) return false;
    if (marker === 0xda) scans += 1;
  }
}

function webp_complete(b: Uint8Array): boolean {
  const end = 8 + u32le(b, 4);
  if (end > b.length) return false;
  let at = 12;
  let image = false;
  while (at + 8 <= end) {
    const type = ascii(b, at, 4);
    const length = u32le(b, at + 4);
    const next = at + 8 + length + (length % 2);
    if (at + 8 + length > end) return false;
    if (type === "VP8 " || type === "VP8L" || type === "ANMF") image = true;
    at = next;
  }
  return image && at >= end;
}

/**
 * How many pixels GIF compressed data codes, counted up to `wanted`: the code table is
 * followed by the lengths of its strings alone, so nothing is decoded.
 */
function gif_coded_pixels(data: Uint8Array, minimumCodeSize: number, wanted: number): number {
  const clear = 1 << minimumCodeSize;
  const lengths = new Int32Array(4096).fill(1, 0, clear);
  let size = minimumCodeSize + 1;
  let next = clear + 2;
  let previous = -1;
  let total = 0;
  let buffer = 0;
  let bits = 0;
  let at = 0;
  while (total < wanted) {
    while (bits < size) {
      if (at >= data.length) return total;
      buffer |= data[at++] << bits;
      bits += 8;
    }
    const code = buffer & ((1 << size) - 1);
    buffer >>>= size;
    bits -= size;
    if (code === clear) {
      size = minimumCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code === clear + 1) return total;
    let length: number;
    if (previous < 0) {
      if (code > clear) return total;
      length = 1;
    } else if (code < next || (code === next && next < 4096)) {
      length = code < next ? lengths[code] : lengths[previous] + 1;
      if (next < 4096) lengths[next++] = lengths[previous] + 1;
    } else {
      return total;
    }
    total += length;
    previous = code;
    if (next === 1 << size && size < 12) size += 1;
  }
  return total;
}

/** The sub-blocks from `at` up to their terminator: the end of the run and its data, or null when cut off. */
function gif_sub_blocks(b: Uint8Array, at: number): { end: number; data: Uint8Array } | null {
  const parts: Uint8Array[] = [];
  let total = 0;
  while (at < b.length) {
    const length = b[at];
    if (length === 0) {
      const data = new Uint8Array(total);
      parts.reduce((offset, part) => (data.set(part, offset), offset + part.length), 0);
      return { end: at + 1, data };
    }
    if (at + 1 + length > b.length) return null;
    parts.push(b.subarray(at + 1, at + 1 + length));
    total += length;
    at += 1 + length;
  }
  return null;
}

function gif_complete(b: Uint8Array): boolean {
  if (b.length < 13) return false;
  const screen = { width: u16le(b, 6), height: u16le(b, 8) };
  const colourTable = (flags: number) => (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
  let at = 13 + colourTable(b[10]);
  let frames = 0;
  while (at < b.length) {
    const block = b[at];
    if (block === 0x3b) return frames > 0;
    if (block === 0x21) {
      const extension = gif_sub_blocks(b, at + 2);
      if (!extension) return false;
      at = extension.end;
      continue;
    }
    if (block !== 0x2c || at + 11 > b.length) return false;
    const [left, top, width, height] = [1, 3, 5, 7].map((offset) => u16le(b, at + offset));
    const whole = left === 0 && top === 0 && width === screen.width && height === screen.height;
    const inside = width > 0 && height > 0 && left + width <= screen.width && top + height <= screen.height;
    if (!(frames === 0 ? whole : inside)) return false;
    at += 10 + colourTable(b[at + 9]);
    const minimumCodeSize = b[at];
    const coded = at + 1 < b.length ? gif_sub_blocks(b, at + 1) : null;
    if (!coded || minimumCodeSize < 1 || minimumCodeSize > 11) return false;
    if (gif_coded_pixels(coded.data, minimumCodeSize, width * height) < width * height) return false;
    frames += 1;
    at = coded.end;
  }
  return false;
}

function bmp_complete(b: Uint8Array): boolean {
  const header = bmp_header(b);
  if (!header || header.width <= 0 || header.height <= 0) return false;
  const { bitsPerPixel, compression } = header;
  const plain = compression === 0 && [1, 4, 8, 16, 24, 32].includes(bitsPerPixel);
  const masked = (compression === 3 || compression === 6) && (bitsPerPixel === 16 || bitsPerPixel === 32);
  if (!plain && !masked) return false;
  const rowBytes = Math.ceil((header.width * bitsPerPixel) / 32) * 4;
  return header.dataOffset >= 14 + u32le(b, 14) && header.dataOffset + rowBytes * header.height <= b.length;
}

const COMPLETENESS: Readonly<Record<ImageFormat, (b: Uint8Array) => boolean | Promise<boolean>>> = {
  png: png_complete,
  jpeg: jpeg_complete,
  webp: webp_complete,
  gif: gif_complete,
  bmp: bmp_complete,
};

/** True when an image file holds all of its data; false for anything cut off or unknown. */
export async function reaches_end_of_data(bytes: Uint8Array): Promise<boolean> {
  const format = image_format_of(bytes);
  return format ? COMPLETENESS[format](bytes) : false;
}
