// Checks an image file before the workspace accepts it: the pixel size read from the
// file header (so an absurd size is refused before anything is decoded), the file's
// structure up to the end of its data (engines decode a cut-off file as a partly grey
// image without complaint), then one full decode, which refuses other corrupt data. The
// decoded bitmap is the one every later stage reads; the caller owns it from then on.
import { decode_image, type DecodedImage } from "../detection/decoded_image";
import { ascii, jpeg_segments, u16be, u24le, u32be } from "./image_bytes";
import { reaches_end_of_data } from "./image_completeness";

export interface ImageDimensions {
  width: number;
  height: number;
}

/** Largest side the canvases of flattening and Beautify can hold in every engine we run on. */
export const MAX_IMAGE_SIDE = 32_767;
/** Largest pixel count accepted (8192 x 8192): one full-size RGBA canvas stays under 256 MiB. */
export const MAX_IMAGE_PIXELS = 67_108_864;

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function png_dimensions(b: Uint8Array): ImageDimensions | null {
  if (b.length < 24 || !PNG_SIGNATURE.every((value, i) => b[i] === value)) return null;
  if (ascii(b, 12, 4) !== "IHDR") return null;
  return { width: u32be(b, 16), height: u32be(b, 20) };
}

function jpeg_dimensions(b: Uint8Array): ImageDimensions | null {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  for (const { marker, at } of jpeg_segments(b)) {
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) return at + 9 <= b.length ? { width: u16be(b, at + 7), height: u16be(b, at + 5) } : null;
  }
  return null;
}

function webp_dimensions(b: Uint8Array): ImageDimensions | null {
  if (b.length < 30 || ascii(b, 0, 4) !== "RIFF" || ascii(b, 8, 4) !== "WEBP") return null;
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8 ") return { width: (b[26] | (b[27] << 8)) & 0x3fff, height: (b[28] | (b[29] << 8)) & 0x3fff };
  if (chunk === "VP8L") {
    const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (chunk === "VP8X") return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  return null;
}

/** The pixel size stated in a PNG, JPEG or WebP header, or null when the header is not one. */
export function read_image_dimensions(bytes: Uint8Array): ImageDimensions | null {
  return png_dimensions(bytes) ?? jpeg_dimensions(bytes) ?? webp_dimensions(bytes);
}

export function dimensions_in_range({ width, height }: ImageDimensions): boolean {
  return width > 0 && height > 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE && width * height <= MAX_IMAGE_PIXELS;
}

export type ProbeResult = { ok: true; image: DecodedImage } | { ok: false; reason: "unreadable" | "dimensions" };

/** Header check first, then the completeness check, then the full decode the workspace keeps. */
export async function probe_image_file(file: Blob): Promise<ProbeResult> {
  let header: Uint8Array;
  try {
    header = new Uint8Array(await file.arrayBuffer());
  } catch {
    return { ok: false, reason: "unreadable" };
  }
  const stated = read_image_dimensions(header);
  if (!stated) return { ok: false, reason: "unreadable" };
  if (!dimensions_in_range(stated)) return { ok: false, reason: "dimensions" };
  if (!(await reaches_end_of_data(header))) return { ok: false, reason: "unreadable" };
  let image: DecodedImage;
  try {
    image = await decode_image(file);
  } catch {
    return { ok: false, reason: "unreadable" };
  }
  if (dimensions_in_range(image)) return { ok: true, image };
  image.bitmap.close();
  return { ok: false, reason: "dimensions" };
}
