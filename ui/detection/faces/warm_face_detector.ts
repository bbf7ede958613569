// The detector's first detection at each image size is slow (in WebKitGTK 0.3 to 1.3 s: the
// runtime sets up its image upload and conversion for that size), later ones at that size
// take a tenth of it. A prepared detector is therefore run once on a blank image of each
// size the scan's passes will use, before any scan takes it.
import type { PixelSize } from "../scan/scaled_pixels";
import { face_scan_passes, fit_face_scan_size } from "./face_geometry";
import type { FaceDetectorHandle } from "./handle_face_scan_request";

type AnyCanvas = HTMLCanvasElement | OffscreenCanvas;

/** The distinct image sizes the passes of a face scan of a `width` x `height` image use. */
export function face_pass_sizes(width: number, height: number): PixelSize[] {
  const scan = fit_face_scan_size(width, height);
  const sizes = new Map<string, PixelSize>();
  for (const pass of face_scan_passes(scan.width, scan.height)) {
    sizes.set(`${pass.width}x${pass.height}`, { width: pass.width, height: pass.height });
  }
  return [...sizes.values()];
}

export interface WarmUpDeps {
  createCanvas: (width: number, height: number) => AnyCanvas;
  /** Lets the page run between two detections. */
  pause: () => Promise<void>;
  /** False once a scan has taken the detector: the warm-up stops there. */
  stillPrepared: () => boolean;
}

const warmedSizes = new WeakMap<FaceDetectorHandle, Set<string>>();

/** Detects once on a blank image of each size not yet warmed; a failure leaves it to the scan. */
export async function warm_up_face_detector(
  detector: FaceDetectorHandle,
  sizes: PixelSize[],
  deps: WarmUpDeps,
): Promise<void> {
  const warmed = warmedSizes.get(detector) ?? new Set<string>();
  warmedSizes.set(detector, warmed);
  for (const size of sizes) {
    const key = `${size.width}x${size.height}`;
    if (warmed.has(key)) continue;
    await deps.pause();
    if (!deps.stillPrepared()) return;
    const canvas = deps.createCanvas(size.width, size.height);
    if (!canvas.getContext("2d")) return;
    try {
      detector.detect(canvas);
    } catch {
      return;
    }
    warmed.add(key);
  }
}
