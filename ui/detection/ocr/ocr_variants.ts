// Prepared copies of a screenshot for the OCR passes: a grey copy for the source pass where
// the reader takes one (enlarged when screen text is too small for the engine), a
// contrast-stretched grey copy and, for flat images, an adaptively thresholded
// black-and-white copy. Each reader gets the copies in the form it reads best.
import type { DecodedImage } from "../decoded_image";
import type { OcrImage } from "./ocr_engine";
import { canvas_to_png, draw_scaled, scaled_size, type PixelSize } from "../scan/scaled_pixels";

export interface OcrVariant {
  image: OcrImage;
  width: number;
  height: number;
  thresholded: boolean;
}

export interface OcrVariants {
  originalWidth: number;
  originalHeight: number;
  /** The grey copy for the source pass; absent when the file itself is read. */
  source?: OcrVariant;
  enhanced?: OcrVariant;
  thresholded?: OcrVariant;
}

const COPY_MAX_SIDE = 2000;
const SIGNAL_TEST_INTERVAL = 262_144;
const NO_COPY_RANGE = 115;
const THRESHOLD_RANGE = 88;
const BLOCK = 24;
const BLOCK_OFFSET = 6;

/** Copies: below 1000 px enlarged by half, larger ones capped at 2000 px on the longer side. */
export function ocr_copy_size(width: number, height: number): PixelSize {
  const longer = Math.max(width, height);
  return scaled_size(width, height, Math.min(COPY_MAX_SIDE / longer, longer < 1000 ? 1.5 : 1));
}

/** How a reader takes its images. */
export interface VariantForm {
  /** The source pass reads the file itself (undefined) or a grey PGM copy drawn this many times its size. */
  sourceScale: (width: number, height: number) => number | undefined;
  /** The contrast and threshold copies as grey PGM instead of PNG. */
  greyCopies: boolean;
}

/**
 * The page's engine reads the screenshot file itself. A 2x copy reads more small screen text
 * in Chromium, but in WebKitGTK's engine it lost the credential line of an ordinary
 * screenshot; the corpus benchmark still measures it with another form.
 */
export const PAGE_ENGINE_FORM: VariantForm = { sourceScale: () => undefined, greyCopies: false };

/** Largest image whose source pass goes to the native reader as a grey copy: a 4K screenshot. */
export const NATIVE_GREY_SOURCE_MAX_PIXELS = 3840 * 2160;

/**
 * The desktop program's native reader takes every pass as grey bytes, with no encoding on
 * the page, and enlarges small text itself with a better filter than the canvas's. A larger
 * image (a long scrolled page, a photo) goes as its file, which the program decodes itself:
 * a full-size canvas and its pixels would cost the page hundreds of megabytes.
 */
export const NATIVE_READER_FORM: VariantForm = {
  sourceScale: (width, height) => (width * height <= NATIVE_GREY_SOURCE_MAX_PIXELS ? 1 : undefined),
  greyCopies: true,
};

/**
 * The source drawn at `scale` with the canvas's best smoothing, as a grey binary PGM
 * image: the engine reads grey anyway, and the format needs neither encoding on the page
 * nor decompression in the engine (a PNG of a 1080p screenshot costs both). When the copies'
 * grey image already has that size it is the same drawing, and is taken as it is.
 * Undefined when it cannot be made or the signal fires.
 */
function grey_source(
  bitmap: ImageBitmap,
  scale: number,
  copies: { luma: Uint8Array<ArrayBuffer>; size: PixelSize },
  signal?: AbortSignal,
): OcrVariant | undefined {
  const size = scaled_size(bitmap.width, bitmap.height, scale);
  if (size.width === copies.size.width && size.height === copies.size.height) {
    return { image: grey_pgm(copies.luma, size), ...size, thresholded: false };
  }
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) return undefined;
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(bitmap, 0, 0, size.width, size.height);
  const measured = measure_luma(context.getImageData(0, 0, size.width, size.height).data, signal);
  canvas.width = 0;
  if (!measured) return undefined;
  return { image: grey_pgm(measured.luma, size), ...size, thresholded: false };
}

/**
 * The bytes of a binary PGM (P5) image of one grey byte per pixel, row by row. Bytes, not a
 * Blob: the page engine registers every Blob with the browser's storage, and reading one
 * back for the program took a fifth of a second for a 1080p screenshot.
 */
export function grey_pgm(grey: Uint8Array, size: PixelSize): Uint8Array<ArrayBuffer> {
  const header = new TextEncoder().encode(`P5\n${size.width} ${size.height}\n255\n`);
  const file = new Uint8Array(header.length + grey.length);
  file.set(header);
  file.set(grey, header.length);
  return file;
}

export interface LumaImage {
  luma: Uint8Array<ArrayBuffer>;
  histogram: Uint32Array;
}

/** Luma per pixel and its histogram; undefined when the signal fires (tested every 262,144 pixels). */
export function measure_luma(rgba: Uint8ClampedArray, signal?: AbortSignal): LumaImage | undefined {
  const count = Math.floor(rgba.length / 4);
  const luma = new Uint8Array(count);
  const histogram = new Uint32Array(256);
  for (let i = 0; i < count; i += 1) {
    if (i % SIGNAL_TEST_INTERVAL === 0 && signal?.aborted) return undefined;
    const o = i * 4;
    const value = Math.round(0.299 * rgba[o] + 0.587 * rgba[o + 1] + 0.114 * rgba[o + 2]);
    luma[i] = value;
    histogram[value] += 1;
  }
  return { luma, histogram };
}

/** The smallest value whose cumulative count reaches q x total (255 if none does). */
export function luma_percentile(histogram: Uint32Array, total: number, q: number): number {
  let cumulative = 0;
  for (let v = 0; v < 256; v += 1) {
    cumulative += histogram[v];
    if (cumulative >= q * total) return v;
  }
  return 255;
}

export function stretch_contrast(luma: Uint8Array, low: number, range: number): Uint8Array<ArrayBuffer> {
  const divisor = Math.max(32, range);
  const out = new Uint8Array(luma.length);
  for (let i = 0; i < luma.length; i += 1) {
    out[i] = Math.min(255, Math.max(0, Math.round(((luma[i] - low) * 255) / divisor)));
  }
  return out;
}

/** Black-and-white by 24 x 24 block means sampled on even rows and columns, offset 6. */
export function adaptive_threshold(grey: Uint8Array, width: number, height: number): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(grey.length);
  for (let by = 0; by < height; by += BLOCK) {
    const bh = Math.min(BLOCK, height - by);
    for (let bx = 0; bx < width; bx += BLOCK) {
      const bw = Math.min(BLOCK, width - bx);
      let sum = 0;
      let samples = 0;
      for (let y = 0; y < bh; y += 2) {
        for (let x = 0; x < bw; x += 2) {
          sum += grey[(by + y) * width + bx + x];
          samples += 1;
        }
      }
      const limit = sum / samples - BLOCK_OFFSET;
      for (let y = 0; y < bh; y += 1) {
        for (let x = 0; x < bw; x += 1) {
          const i = (by + y) * width + bx + x;
          out[i] = grey[i] >= limit ? 255 : 0;
        }
      }
    }
  }
  return out;
}

export interface VariantPlan {
  enhanced: boolean;
  thresholded: boolean;
}

/** Which copies an image gets from its luma range and the source's longer side. */
export function plan_variants(range: number, longerSide: number): VariantPlan {
  if (range >= NO_COPY_RANGE && longerSide >= 1000) return { enhanced: false, thresholded: false };
  return { enhanced: true, thresholded: range < THRESHOLD_RANGE };
}

function put_grey(context: CanvasRenderingContext2D, pixels: ImageData, grey: Uint8Array): void {
  const data = pixels.data;
  for (let i = 0; i < grey.length; i += 1) {
    const o = i * 4;
    data[o] = grey[i];
    data[o + 1] = grey[i];
    data[o + 2] = grey[i];
    data[o + 3] = 255;
  }
  context.putImageData(pixels, 0, 0);
}

export async function prepare_ocr_variants(
  image: DecodedImage,
  signal?: AbortSignal,
  form: VariantForm = PAGE_ENGINE_FORM,
): Promise<OcrVariants | undefined> {
  try {
    const originalWidth = image.width;
    const originalHeight = image.height;
    const size = ocr_copy_size(originalWidth, originalHeight);
    const scaled = draw_scaled(image.bitmap, size);
    if (!scaled) return undefined;
    const measured = measure_luma(scaled.pixels.data, signal);
    if (!measured) return undefined;
    const total = measured.luma.length;
    const low = luma_percentile(measured.histogram, total, 0.04);
    const range = luma_percentile(measured.histogram, total, 0.96) - low;
    const plan = plan_variants(range, Math.max(originalWidth, originalHeight));
    const variants: OcrVariants = { originalWidth, originalHeight };
    const scale = form.sourceScale(originalWidth, originalHeight);
    if (scale !== undefined) variants.source = grey_source(image.bitmap, scale, { luma: measured.luma, size }, signal);
    if (!plan.enhanced) return variants;

    const encode = async (grey: Uint8Array<ArrayBuffer>) => {
      if (form.greyCopies) return grey_pgm(grey, size);
      put_grey(scaled.context, scaled.pixels, grey);
      return canvas_to_png(scaled.canvas);
    };
    const contrast = stretch_contrast(measured.luma, low, range);
    const enhanced = await encode(contrast);
    if (!enhanced) return variants;
    variants.enhanced = { image: enhanced, ...size, thresholded: false };

    if (plan.thresholded) {
      const thresholded = await encode(adaptive_threshold(contrast, size.width, size.height));
      if (thresholded) variants.thresholded = { image: thresholded, ...size, thresholded: true };
    }
    return variants;
  } catch {
    return undefined;
  }
}
