// Runs the detector over the whole scan image and four tiles and reports the kept faces.
// The same routine serves the worker and the page thread. Every pass reaches the detector
// at the tiles' size (the whole image scaled down to it): the detector sets itself up
// afresh, at a cost of several detections, whenever the size of its input changes, and the
// model reads each pass at its own far smaller input size anyway. Boxes are scaled back
// to the pass's pixels.
import { FACE_MIN_SCORE, face_scan_passes, face_tile_size, keep_face, type FaceBox } from "./face_geometry";
import { FACE_MODEL_FAILED, type FaceScanMessage, type FaceScanRequest } from "./face_scan_protocol";

type AnyCanvas = HTMLCanvasElement | OffscreenCanvas;
type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface DetectorDetection {
  boundingBox?: { originX: number; originY: number; width: number; height: number };
  categories?: { score: number }[];
}

export interface FaceDetectorHandle {
  detect(image: AnyCanvas): { detections: DetectorDetection[] };
  close(): void;
}

export interface FaceRunnerDeps {
  createDetector: () => Promise<FaceDetectorHandle>;
  createCanvas: (width: number, height: number) => AnyCanvas;
  /** Longest time the runtime and the model may take to load. */
  loadLimitMs: number;
  setTimer: (callback: () => void, ms: number) => () => void;
  /** Tested before loading ends and between passes; a cancelled run posts nothing more. */
  isCancelled?: () => boolean;
  /** Lets the caller's thread run between passes (the page thread has to see a cancel). */
  pause?: () => Promise<void>;
}

export const LOADING_STATUS = "Loading the bundled local face model…";
export const passStatus = (index: number, count: number) => `Scanning visual regions locally (${index}/${count})…`;

function within_limit<T>(work: Promise<T>, deps: FaceRunnerDeps, onLate: (value: T) => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let timedOut = false;
    const cancel = deps.setTimer(() => {
      timedOut = true;
      reject(new Error(FACE_MODEL_FAILED));
    }, deps.loadLimitMs);
    work.then(
      (value) => {
        cancel();
        if (timedOut) onLate(value);
        else resolve(value);
      },
      (error) => {
        cancel();
        reject(error);
      },
    );
  });
}

function context2d(canvas: AnyCanvas): Context2D | null {
  return canvas.getContext("2d", { willReadFrequently: true }) as Context2D | null;
}

export async function handle_face_scan_request(
  request: FaceScanRequest,
  post: (message: FaceScanMessage) => void,
  deps: FaceRunnerDeps,
): Promise<void> {
  const cancelled = () => deps.isCancelled?.() ?? false;
  let detector: FaceDetectorHandle | undefined;
  try {
    post({ type: "progress", progress: LOADING_STATUS });
    detector = await within_limit(deps.createDetector(), deps, (late) => late.close());
    if (cancelled()) return;
    const { width, height } = request;
    const whole = deps.createCanvas(width, height);
    const wholeContext = context2d(whole);
    if (!wholeContext) throw new Error("No 2-D context.");
    wholeContext.putImageData(new ImageData(new Uint8ClampedArray(request.rgba), width, height), 0, 0);

    const passes = face_scan_passes(width, height);
    const input = face_tile_size(width, height);
    const kept: FaceBox[] = [];
    for (const [index, pass] of passes.entries()) {
      await deps.pause?.();
      if (cancelled()) return;
      post({ type: "progress", progress: passStatus(index + 1, passes.length) });
      const tile = deps.createCanvas(input.width, input.height);
      const tileContext = context2d(tile);
      if (!tileContext) continue;
      tileContext.drawImage(whole, pass.x, pass.y, pass.width, pass.height, 0, 0, input.width, input.height);
      const sx = pass.width / input.width;
      const sy = pass.height / input.height;
      for (const detection of detector.detect(tile).detections) {
        const box = detection.boundingBox;
        const score = detection.categories?.[0]?.score ?? 0;
        if (!box || score < FACE_MIN_SCORE) continue;
        keep_face(kept, {
          x: pass.x + box.originX * sx,
          y: pass.y + box.originY * sy,
          width: box.width * sx,
          height: box.height * sy,
          score,
        });
      }
    }
    if (cancelled()) return;
    post({ type: "done", faces: kept });
  } catch {
    if (!cancelled()) post({ type: "error", error: FACE_MODEL_FAILED });
  } finally {
    detector?.close();
  }
}
