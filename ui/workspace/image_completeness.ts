// Whether an image file's data runs to its proper end. Web engines decode a cut-off PNG,
// JPEG or WebP without complaint and fill the missing part with grey, so the intake walks
// the file's structure itself: a PNG must reach IEND with compressed data that inflates
// to every row its header announces; a JPEG must close its scans with the EOI
// marker; a WebP must hold every byte its RIFF header announces.
import { ascii, jpeg_segments, u32be, u32le } from "./image_bytes";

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

function jpeg_complete(b: Uint8Array): boolean {
  const segments = jpeg_segments(b);
  let scans = 0;
  for (let step = segments.next(); ; step = segments.next()) {
    if (step.done) return step.value && scans > 0;
    if (step.value.marker === 0xda) scans += 1;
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

/** True when a PNG, JPEG or WebP file holds all of its data; false for anything cut off or unknown. */
export async function reaches_end_of_data(bytes: Uint8Array): Promise<boolean> {
  if (bytes.length >= 8 && u32be(bytes, 0) === 0x89504e47 && u32be(bytes, 4) === 0x0d0a1a0a) return png_complete(bytes);
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xd8) return jpeg_complete(bytes);
  if (bytes.length >= 12 && ascii(bytes, 0, 4) === "RIFF" && ascii(bytes, 8, 4) === "WEBP") return webp_complete(bytes);
  return false;
}
