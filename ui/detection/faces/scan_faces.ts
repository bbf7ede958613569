// Page side of the face scan: decode, scale to at most 1600 pixels, read the pixels and
// hand them to a fresh module worker; when the worker has no WebGL context the same
// routine runs on the page thread, and once that is known later scans go there at once.
// Settles once: done, error, worker failure or abort.
import type { Finding } from "../findings";
import { draw_scaled, type PixelSize } from "../scan/scaled_pixels";
import { faces_to_findings, fit_face_scan_size } from "./face_geometry";
import type { FaceScanMessage, FaceScanRequest } from "./face_scan_protocol";
import { face_scan_runs_on_page, note_worker_graphics } from "./face_route";
import { run_faces_on_page } from "./run_faces_on_page";

export const FACE_SCAN_CANCELLED = "Local face scan cancelled.";
export const FACE_SCAN_UNSUPPORTED =
  "Local face scanning is not supported in this environment. OCR, rules, and manual review remain available.";
export const FACE_SCAN_NO_CANVAS = "Could not prepare a local preview for face scanning.";
export const FACE_SCAN_FAILED = "Local face scanning failed.";
export const FACE_WORKER_FAILED = "Local face scan failed. The rest of Snapveil remains available.";
export const FACE_SCAN_DEFAULT_PROGRESS = "Scanning face-like regions locally…";

export interface FaceScanEnvironment {
  decodeImage?: (file: Blob) => Promise<ImageBitmap>;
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
    decodeImage: typeof createImageBitmap === "function" ? (file) => createImageBitmap(file) : undefined,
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

function request_of(pixels: ImageData, size: PixelSize): FaceScanRequest {
  return { rgba: new Uint8ClampedArray(pixels.data).buffer, width: size.width, height: size.height };
}

export async function scan_faces(
  file: Blob,
  onProgress: (text: string) => void = () => undefined,
  signal?: AbortSignal,
  environment: FaceScanEnvironment = browser_face_scan_environment(),
): Promise<Finding[]> {
  if (signal?.aborted) throw new Error(FACE_SCAN_CANCELLED);
  const { decodeImage, startWorker } = environment;
  if (!decodeImage || !startWorker || !environment.hasOffscreenCanvas) throw new Error(FACE_SCAN_UNSUPPORTED);
  const bitmap = await decodeImage(file);
  try {
    const originalWidth = bitmap.width;
    const originalHeight = bitmap.height;
    const size = fit_face_scan_size(originalWidth, originalHeight);
    const pixels = environment.readPixels(bitmap, size);
    if (!pixels) throw new Error(FACE_SCAN_NO_CANVAS);
    if (signal?.aborted) throw new Error(FACE_SCAN_CANCELLED);

    return await new Promise<Finding[]>((resolve, reject) => {
      let settled = false;
      let worker: Worker | undefined;
      const settle = (finish: () => void) => {
        if (settled) return;
        settled = true;
        signal?.removeEventListener("abort", onAbort);
        worker?.terminate();
        finish();
      };
      const runOnPage = () =>
        environment
          .runOnPage(request_of(pixels, size), onMessage, () => settled)
          .catch(() => settle(() => reject(new Error(FACE_WORKER_FAILED))));
      const onAbort = () => settle(() => reject(new Error(FACE_SCAN_CANCELLED)));
      const onMessage = (message: FaceScanMessage) => {
        if (settled) return;
        switch (message.type) {
          case "progress":
            onProgress(message.progress || FACE_SCAN_DEFAULT_PROGRESS);
            break;
          case "error":
            settle(() => reject(new Error(message.error || FACE_SCAN_FAILED)));
            break;
          case "done":
            settle(() => resolve(faces_to_findings(message.faces ?? [], originalWidth, originalHeight, size.width, size.height)));
            break;
          case "no-graphics-context":
            worker?.terminate();
            environment.noteWorkerGraphics(false);
            void runOnPage();
            break;
        }
      };
      signal?.addEventListener("abort", onAbort, { once: true });
      if (environment.runsOnPage()) {
        void runOnPage();
        return;
      }
      const started = startWorker();
      worker = started;
      started.onmessage = (event: MessageEvent<FaceScanMessage>) => onMessage(event.data);
      started.onerror = (event) => {
        event.preventDefault?.();
        settle(() => reject(new Error(FACE_WORKER_FAILED)));
      };
      const request = request_of(pixels, size);
      started.postMessage(request, [request.rgba]);
    });
  } finally {
    bitmap.close();
  }
}
