// Checks an image file before the workspace accepts it: the pixel size read from the
// file header (so an absurd size is refused before anything is decoded), the file's
// structure up to the end of its data (engines decode a cut-off file as a partly grey
// image without complaint, and tiny data can state a huge size), then one full decode,
// which refuses other corrupt data. The decoded bitmap is the one every later stage
// reads; the caller owns it from then on.
import { decode_image, type DecodedImage } from "../detection/decoded_image";
import {
  ascii,
  bmp_header,
  image_format_of,
  is_jpeg_frame_marker,
  jpeg_segments,
  u16be,
  u16le,
  u24le,
  u32be,
  u32le,
  type ImageFormat,
} from "./image_bytes";
import { reaches_end_of_data } from "./image_completeness";

export interface ImageDimensions {
  width: number;
  height: number;
}

/** Largest side the canvases of flattening and Beautify can hold in every engine we run on. */
export const MAX_IMAGE_SIDE = 32_767;
/** Largest pixel count accepted (8192 x 8192): one full-size RGBA canvas stays under 256 MiB. */
export const MAX_IMAGE_PIXELS = 67_108_864;

/** The formats of the files the workspace opens. */
export const FILE_FORMATS: readonly ImageFormat[] = ["png", "jpeg", "webp"];
/** A desktop clipboard image may also be a GIF or a BMP, which is written out as PNG. */
export const CLIPBOARD_FORMATS: readonly ImageFormat[] = [...FILE_FORMATS, "gif", "bmp"];

function png_dimensions(b: Uint8Array): ImageDimensions | null {
  if (b.length < 24 || ascii(b, 12, 4) !== "IHDR") return null;
  return { width: u32be(b, 16), height: u32be(b, 20) };
}

function jpeg_dimensions(b: Uint8Array): ImageDimensions | null {
  for (const { marker, at } of jpeg_segments(b)) {
    if (is_jpeg_frame_marker(marker))
      return at + 9 <= b.length ? { width: u16be(b, at + 7), height: u16be(b, at + 5) } : null;
  }
  return null;
}

function webp_dimensions(b: Uint8Array): ImageDimensions | null {
  if (b.length < 30) return null;
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8 ") return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  if (chunk === "VP8L") {
    const bits = u32le(b, 21);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (chunk === "VP8X") return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  return null;
}

/** A GIF's logical screen; its frames must lie inside it (see image_completeness). */
function gif_dimensions(b: Uint8Array): ImageDimensions | null {
  return b.length < 10 ? null : { width: u16le(b, 6), height: u16le(b, 8) };
}

function bmp_dimensions(b: Uint8Array): ImageDimensions | null {
  const header = bmp_header(b);
  return header && { width: header.width, height: header.height };
}

const DIMENSIONS: Readonly<Record<ImageFormat, (b: Uint8Array) => ImageDimensions | null>> = {
  png: png_dimensions,
  jpeg: jpeg_dimensions,
  webp: webp_dimensions,
  gif: gif_dimensions,
  bmp: bmp_dimensions,
};

/** The pixel size stated in the header of an image of one of `formats`, or null when the data is no such image. */
export function read_image_dimensions(
  bytes: Uint8Array,
  formats: readonly ImageFormat[] = FILE_FORMATS,
): ImageDimensions | null {
  const format = image_format_of(bytes);
  return format && formats.includes(format) ? DIMENSIONS[format](bytes) : null;
}

export function dimensions_in_range({ width, height }: ImageDimensions): boolean {
  return (
    width > 0 && height > 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE && width * height <= MAX_IMAGE_PIXELS
  );
}

/** Why the checks refused an image: its stated size, or data that is cut off, malformed or undecodable. */
export type ProbeRefusal = "unreadable" | "dimensions";

export type ProbeResult = { ok: true; image: DecodedImage } | { ok: false; reason: ProbeRefusal };

/**
 * Header check first, then the completeness check, then the full decode the workspace keeps;
 * data in a format outside `formats` is unreadable.
 */
export async function probe_image_file(
  file: Blob,
  formats: readonly ImageFormat[] = FILE_FORMATS,
): Promise<ProbeResult> {
  let header: Uint8Array;
  try {
    header = new Uint8Array(await file.arrayBuffer());
  } catch {
    return { ok: false, reason: "unreadable" };
  }
  const stated = read_image_dimensions(header, formats);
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
