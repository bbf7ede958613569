// Page side of the face scan: scale the decoded image to at most 1600 pixels, read the
// pixels and hand them to a fresh module worker; when the worker has no WebGL context the
// same routine runs on the page thread, and once that is known later scans go there at
// once. Settles once: done, error, worker failure or abort.
import type { DecodedImage } from "../decoded_image";
import type { Finding } from "../findings";
import { draw_scaled, type PixelSize } from "../scan/scaled_pixels";
import { read_stage_pixels, scan_in_worker, type WorkerScanControl } from "../scan/worker_scan";
import { faces_to_findings, fit_face_scan_size } from "./face_geometry";
import type { FaceScanMessage, FaceScanRequest } from "./face_scan_protocol";
import { face_scan_runs_on_page, note_worker_graphics } from "./face_route";
import { prepare_face_detector, release_face_detector, run_faces_on_page } from "./run_faces_on_page";

export const FACE_SCAN_CANCELLED = "Local face scan cancelled.";
export const FACE_SCAN_UNSUPPORTED =
  "Local face scanning is not supported in this environment. OCR, rules, and manual review remain available.";
export const FACE_SCAN_NO_CANVAS = "Could not prepare a local preview for face scanning.";
export const FACE_SCAN_FAILED = "Local face scanning failed.";
export const FACE_WORKER_FAILED = "Local face scan failed. The rest of Snapveil remains available.";
export const FACE_SCAN_DEFAULT_PROGRESS = "Scanning face-like regions locally…";

export interface FaceScanEnvironment {
  readPixels: (bitmap: ImageBitmap, size: PixelSize) => ImageData | undefined;
  startWorker?: () => Worker;
  hasOffscreenCanvas: boolean;
  /** True when workers are known to lack the WebGL context the detector needs. */
  runsOnPage: () => boolean;
  noteWorkerGraphics: (available: boolean) => void;
  runOnPage: (
    request: FaceScanRequest,
    post: (message: FaceScanMessage) => void,
    isCancelled: () => boolean,
  ) => Promise<void>;
}

export function browser_face_scan_environment(): FaceScanEnvironment {
  return {
    readPixels: (bitmap, size) => draw_scaled(bitmap, size)?.pixels,
    startWorker:
      typeof Worker === "function"
        ? () => new Worker(new URL("./faceDetection.worker.ts", import.meta.url), { type: "module" })
        : undefined,
    hasOffscreenCanvas: typeof OffscreenCanvas === "function",
    runsOnPage: face_scan_runs_on_page,
    noteWorkerGraphics: note_worker_graphics,
    runOnPage: run_faces_on_page,
  };
}

/** A worker gets its own copy of the pixels; the page-thread route reads them in place. */
function request_of(pixels: ImageData, size: PixelSize, copy: boolean): FaceScanRequest {
  const rgba = copy ? new Uint8ClampedArray(pixels.data).buffer : (pixels.data.buffer as ArrayBuffer);
  return { rgba, width: size.width, height: size.height };
}

/** Gets the detector ready for the next face scan of `image` (it was opened). */
export function prepare_face_scan(image: DecodedImage): void {
  void prepare_face_detector(image);
}

/** Lets go of the prepared detector: no image is open. */
export function release_face_scan(): void {
  release_face_detector();
}

export async function scan_faces(
  image: DecodedImage,
  onProgress: (text: string) => void = () => undefined,
  signal?: AbortSignal,
  environment: FaceScanEnvironment = browser_face_scan_environment(),
): Promise<Finding[]> {
  if (signal?.aborted) throw new Error(FACE_SCAN_CANCELLED);
  const { startWorker } = environment;
  if (!startWorker || !environment.hasOffscreenCanvas) throw new Error(FACE_SCAN_UNSUPPORTED);
  const { width: originalWidth, height: originalHeight } = image;
  const size = fit_face_scan_size(originalWidth, originalHeight);
  const pixels = read_stage_pixels(
    image,
    size,
    environment.readPixels,
    { cancelled: FACE_SCAN_CANCELLED, noCanvas: FACE_SCAN_NO_CANVAS },
    signal,
  );

  const runOnPage = (control: WorkerScanControl<Finding[]>) =>
    environment
      .runOnPage(request_of(pixels, size, false), (next) => onMessage(next, control), control.settled)
      .catch(() => control.reject(FACE_WORKER_FAILED));
  const onMessage = (message: FaceScanMessage, control: WorkerScanControl<Finding[]>) => {
    if (control.settled()) return;
    switch (message.type) {
      case "progress":
        onProgress(message.progress || FACE_SCAN_DEFAULT_PROGRESS);
        break;
      case "error":
        control.reject(message.error || FACE_SCAN_FAILED);
        break;
      case "done":
        control.resolve(faces_to_findings(message.faces ?? [], originalWidth, originalHeight, size.width, size.height));
        break;
      case "no-graphics-context":
        control.endWorker();
        environment.noteWorkerGraphics(false);
        void runOnPage(control);
        break;
    }
  };
  const onPage = environment.runsOnPage();
  const request = onPage ? undefined : request_of(pixels, size, true);
  return scan_in_worker<FaceScanMessage, Finding[]>({
    startWorker,
    request,
    transfer: request ? [request.rgba] : [],
    signal,
    cancelledMessage: FACE_SCAN_CANCELLED,
    workerFailedMessage: FACE_WORKER_FAILED,
    onReply: onMessage,
    runWithoutWorker: onPage ? (control) => void runOnPage(control) : undefined,
  });
}
