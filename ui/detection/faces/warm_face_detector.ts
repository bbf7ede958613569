// The detector sets itself up afresh whenever the size of its input changes (in WebKitGTK
// 0.3 to 1.5 s, several times a detection). A prepared detector is therefore run once on a
// blank image of the size the opened image's passes will give it, so that the scan's first
// pass finds it set up for that size.
import type { PixelSize } from "../scan/scaled_pixels";
import { face_tile_size, fit_face_scan_size } from "./face_geometry";
import type { FaceDetectorHandle } from "./handle_face_scan_request";

type AnyCanvas = HTMLCanvasElement | OffscreenCanvas;

/** The size at which the detector sees every pass of a face scan of a `width` x `height` image. */
export function face_detector_input_size(width: number, height: number): PixelSize {
  const scan = fit_face_scan_size(width, height);
  return face_tile_size(scan.width, scan.height);
}

export interface WarmUpDeps {
  createCanvas: (width: number, height: number) => AnyCanvas;
  /** Lets the page run before the detection. */
  pause: () => Promise<void>;
  /** False once a scan has taken the detector: the warm-up stops there. */
  stillPrepared: () => boolean;
}

const lastInputSize = new WeakMap<FaceDetectorHandle, string>();

/** Detects once on a blank image of `size` unless its last detection was at that size. */
export async function warm_up_face_detector(
  detector: FaceDetectorHandle,
  size: PixelSize,
  deps: WarmUpDeps,
): Promise<void> {
  const key = `${size.width}x${size.height}`;
  if (lastInputSize.get(detector) === key) return;
  await deps.pause();
  if (!deps.stillPrepared()) return;
  const canvas = deps.createCanvas(size.width, size.height);
  if (!canvas.getContext("2d")) return;
  try {
    detector.detect(canvas);
  } catch {
    // The scan that takes the detector meets the failure and reports it.
    return;
  }
  lastInputSize.set(detector, key);
}
