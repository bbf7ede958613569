// Geometry of the face scan: the scan size, the passes (whole image and four tiles),
// suppression of duplicates across passes and the conversion to findings.
import type { Finding, ImageRect } from "../findings";
import { overlap_ratio } from "../overlap_ratio";
import { fit_within, type PixelSize } from "../scan/scaled_pixels";

export const FACE_SCAN_MAX_SIDE = 1600;
export const FACE_MIN_SCORE = 0.55;
const DUPLICATE_OVERLAP = 0.5;

export interface FaceBox {
  x: number;
  y: number;
  width: number;
  height: number;
  score: number;
}

export type ScanPass = ImageRect;

export function fit_face_scan_size(width: number, height: number): PixelSize {
  return fit_within(width, height, FACE_SCAN_MAX_SIDE);
}

/** The size of the tiles: 66 % of each side, at least 1. */
export function face_tile_size(width: number, height: number): PixelSize {
  return { width: Math.max(1, Math.ceil((66 * width) / 100)), height: Math.max(1, Math.ceil((66 * height) / 100)) };
}

/** The whole image, then tiles of 66 % of each side at the corners (rows outer, columns inner). */
export function face_scan_passes(width: number, height: number): ScanPass[] {
  const { width: tileWidth, height: tileHeight } = face_tile_size(width, height);
  const columns = [...new Set([0, Math.max(0, width - tileWidth)])];
  const rows = [...new Set([0, Math.max(0, height - tileHeight)])];
  const passes: ScanPass[] = [{ x: 0, y: 0, width, height }];
  for (const y of rows) for (const x of columns) passes.push({ x, y, width: tileWidth, height: tileHeight });
  return passes;
}

/** Adds `face` to `kept` unless it duplicates one; a duplicate with a higher score replaces it. */
export function keep_face(kept: FaceBox[], face: FaceBox): void {
  const duplicate = kept.find((existing) => overlap_ratio(existing, face) >= DUPLICATE_OVERLAP);
  if (!duplicate) {
    kept.push(face);
    return;
  }
  if (face.score > duplicate.score) Object.assign(duplicate, face);
}

const isFiniteNumber = (value: number) => Number.isFinite(value);

export function faces_to_findings(
  faces: readonly FaceBox[],
  originalWidth: number,
  originalHeight: number,
  width: number,
  height: number,
): Finding[] {
  if (![originalWidth, originalHeight, width, height].every((value) => isFiniteNumber(value) && value > 0)) return [];
  const sx = originalWidth / width;
  const sy = originalHeight / height;
  const findings: Finding[] = [];
  faces.forEach((face, position) => {
    if (![face.x, face.y, face.width, face.height, face.score].every(isFiniteNumber)) return;
    if (face.width <= 0 || face.height <= 0 || face.score < FACE_MIN_SCORE) return;
    const left = Math.min(originalWidth, Math.max(0, face.x * sx));
    const top = Math.min(originalHeight, Math.max(0, face.y * sy));
    const right = Math.max(left, Math.min(originalWidth, (face.x + face.width) * sx));
    const bottom = Math.max(top, Math.min(originalHeight, (face.y + face.height) * sy));
    if (right <= left || bottom <= top) return;
    const dx = 0.1 * (right - left);
    const dy = 0.1 * (bottom - top);
    const x = Math.max(0, Math.floor(left - dx));
    const y = Math.max(0, Math.floor(top - dy));
    findings.push({
      id: `face-${x}-${y}-${position}`,
      text: "Face-like region detected (person not identified)",
      categories: ["face"],
      risk: "low",
      reason:
        "A local vision model found a face-like region. Review whether it should be redacted; Snapveil does not identify people.",
      box: {
        x,
        y,
        width: Math.min(originalWidth, Math.ceil(right + dx)) - x,
        height: Math.min(originalHeight, Math.ceil(bottom + dy)) - y,
      },
      confidence: Math.round(Math.min(1, Math.max(0, face.score)) * 100),
      source: ["computer_vision"],
    });
  });
  return findings;
}
