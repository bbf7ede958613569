// Finds one QR code or barcode in RGBA pixels: three decoder attempts (plain, pure
// barcode, inverted), then a padded square around the code scaled to source pixels.
// The payload is classified and dropped; it never enters the finding.
import {
  BinaryBitmap,
  DecodeHintType,
  HybridBinarizer,
  InvertedLuminanceSource,
  MultiFormatReader,
  NotFoundException,
  RGBLuminanceSource,
  type Result,
  type ResultPoint,
} from "@zxing/library";
import type { Finding, ImageRect } from "../findings";
import { classify_code_payload } from "./classify_code_payload";
import { CODE_FORMATS, code_label } from "./code_formats";

const DARK_BELOW = 96;

export interface CodeBounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export function grey_of(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number): Uint8ClampedArray {
  const grey = new Uint8ClampedArray(width * height);
  for (let i = 0; i < grey.length; i += 1) {
    const o = i * 4;
    grey[i] = Math.round(0.299 * rgba[o] + 0.587 * rgba[o + 1] + 0.114 * rgba[o + 2]);
  }
  return grey;
}

/** Bounds of every pixel darker than 96; undefined when they span no area. */
export function dark_pixel_bounds(grey: Uint8ClampedArray, width: number, height: number): CodeBounds | undefined {
  let minX = width;
  let minY = height;
  let maxX = 0;
  let maxY = 0;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (grey[y * width + x] >= DARK_BELOW) continue;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  return maxX > minX && maxY > minY ? { minX, minY, maxX, maxY } : undefined;
}

/** The padded square around the code, cut at the scan image's edges, in source pixels. */
export function code_box(
  bounds: CodeBounds,
  width: number,
  height: number,
  originalWidth: number,
  originalHeight: number,
): ImageRect {
  const w = Math.max(bounds.maxX - bounds.minX, 1);
  const h = Math.max(bounds.maxY - bounds.minY, 1);
  const side = Math.max(w, h, 0.08 * Math.min(width, height));
  const full = side + 2 * Math.max(6, 0.08 * side);
  const cx = (bounds.minX + bounds.maxX) / 2;
  const cy = (bounds.minY + bounds.maxY) / 2;
  const left = Math.max(0, cx - full / 2);
  const top = Math.max(0, cy - full / 2);
  const right = Math.min(width, cx + full / 2);
  const bottom = Math.min(height, cy + full / 2);
  const sx = originalWidth / width;
  const sy = originalHeight / height;
  return { x: left * sx, y: top * sy, width: (right - left) * sx, height: (bottom - top) * sy };
}

function attempt(
  reader: MultiFormatReader,
  image: BinaryBitmap,
  hints: Map<DecodeHintType, unknown>,
): Result | undefined {
  try {
    return reader.decode(image, hints);
  } catch (error) {
    if (error instanceof NotFoundException) return undefined;
    throw error;
  }
}

/** Half a QR finder pattern: its centre lies 3.5 modules inside the code's edge. */
const FINDER_HALF_MODULES = 3.5;

function finder_inset(points: ResultPoint[]): number {
  const modules = points.map((point) => {
    const finder = point as ResultPoint & { getEstimatedModuleSize?: () => number };
    return typeof finder.getEstimatedModuleSize === "function" ? finder.getEstimatedModuleSize() : 0;
  });
  return FINDER_HALF_MODULES * Math.max(0, ...modules.filter(Number.isFinite));
}

/**
 * Bounds of the result points. A QR code reports the centres of its finder patterns, so
 * its bounds grow by half a finder pattern to reach the code's own edges; without that
 * the mask would leave the code's outer modules visible.
 */
export function point_bounds(points: ResultPoint[]): CodeBounds | undefined {
  const present = points.filter((point) => point);
  if (present.length === 0) return undefined;
  const inset = finder_inset(present);
  const xs = present.map((point) => point.getX());
  const ys = present.map((point) => point.getY());
  return {
    minX: Math.min(...xs) - inset,
    minY: Math.min(...ys) - inset,
    maxX: Math.max(...xs) + inset,
    maxY: Math.max(...ys) + inset,
  };
}

export function decode_visual_code(
  rgba: Uint8Array | Uint8ClampedArray,
  width: number,
  height: number,
  originalWidth = width,
  originalHeight = height,
): Finding[] {
  if (width <= 0 || height <= 0 || rgba.length < width * height * 4) return [];
  const grey = grey_of(rgba, width, height);
  const source = new RGBLuminanceSource(grey, width, height);
  const binarized = new BinaryBitmap(new HybridBinarizer(source));
  const hints = new Map<DecodeHintType, unknown>([[DecodeHintType.POSSIBLE_FORMATS, [...CODE_FORMATS]]]);
  const reader = new MultiFormatReader();
  let result: Result | undefined;
  let pure = false;
  try {
    result = attempt(reader, binarized, hints);
    if (!result) {
      result = attempt(reader, binarized, new Map([...hints, [DecodeHintType.PURE_BARCODE, true]]));
      pure = result !== undefined;
    }
    if (!result) {
      const inverted = new BinaryBitmap(new HybridBinarizer(new InvertedLuminanceSource(source)));
      result = attempt(reader, inverted, hints);
    }
  } finally {
    reader.reset();
  }
  if (!result) return [];

  const bounds =
    point_bounds(result.getResultPoints() ?? []) ?? (pure ? dark_pixel_bounds(grey, width, height) : undefined);
  if (!bounds) return [];
  const box = code_box(bounds, width, height, originalWidth, originalHeight);
  const format = result.getBarcodeFormat();
  const { risk, reason } = classify_code_payload(result.getText());
  return [
    {
      id: `visual-code-${Math.round(box.x)}-${Math.round(box.y)}-${format}`,
      text: `${code_label(format)} detected (contents hidden)`,
      categories: ["visual_code"],
      risk,
      reason,
      box,
      confidence: 100,
      source: ["barcode"],
    },
  ];
}
