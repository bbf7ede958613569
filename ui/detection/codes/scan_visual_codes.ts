// Page side of the code scan: decode the file, scale it to at most 1600 pixels, read its
// pixels and hand them to a fresh module worker (or decode on the page thread when the
// environment has no workers). An abort terminates the worker at once.
import type { Finding } from "../findings";
import { draw_scaled, fit_within, type PixelSize } from "../scan/scaled_pixels";
import { CODE_SCAN_MAX_SIDE } from "./code_formats";
import { decode_visual_code } from "./decode_visual_code";
import { CODE_SCAN_FAILED, type CodeScanReply, type CodeScanRequest } from "./visual_code_protocol";

export const CODE_SCAN_CANCELLED = "Local code scan cancelled.";
export const CODE_SCAN_UNSUPPORTED = "Local QR/barcode scanning is not supported by this environment.";
export const CODE_SCAN_NO_CANVAS = "Snapveil could not prepare the image for local code scanning.";

export interface CodeScanEnvironment {
  decodeImage?: (file: Blob) => Promise<ImageBitmap>;
  readPixels: (bitmap: ImageBitmap, size: PixelSize) => ImageData | undefined;
  startWorker?: () => Worker;
}

export function browser_code_scan_environment(): CodeScanEnvironment {
  return {
    decodeImage: typeof createImageBitmap === "function" ? (file) => createImageBitmap(file) : undefined,
    readPixels: (bitmap, size) => draw_scaled(bitmap, size)?.pixels,
    startWorker:
      typeof Worker === "function"
        ? () => new Worker(new URL("./visualCode.worker.ts", import.meta.url), { type: "module" })
        : undefined,
  };
}

function decode_in_worker(startWorker: () => Worker, request: CodeScanRequest, signal?: AbortSignal): Promise<Finding[]> {
  return new Promise<Finding[]>((resolve, reject) => {
    const worker = startWorker();
    const finish = (settle: () => void) => {
      signal?.removeEventListener("abort", onAbort);
      worker.terminate();
      settle();
    };
    const onAbort = () => finish(() => reject(new Error(CODE_SCAN_CANCELLED)));
    worker.onmessage = (event: MessageEvent<CodeScanReply>) => {
      const reply = event.data;
      if ("error" in reply) finish(() => reject(new Error(reply.error)));
      else finish(() => resolve(reply.detections ?? []));
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      finish(() => reject(new Error(CODE_SCAN_FAILED)));
    };
    signal?.addEventListener("abort", onAbort, { once: true });
    worker.postMessage(request, [request.pixels]);
  });
}

export async function scan_visual_codes(
  file: Blob,
  signal?: AbortSignal,
  environment: CodeScanEnvironment = browser_code_scan_environment(),
): Promise<Finding[]> {
  if (signal?.aborted) throw new Error(CODE_SCAN_CANCELLED);
  if (!environment.decodeImage) throw new Error(CODE_SCAN_UNSUPPORTED);
  const bitmap = await environment.decodeImage(file);
  try {
    const originalWidth = bitmap.width;
    const originalHeight = bitmap.height;
    const size = fit_within(originalWidth, originalHeight, CODE_SCAN_MAX_SIDE);
    const pixels = environment.readPixels(bitmap, size);
    if (!pixels) throw new Error(CODE_SCAN_NO_CANVAS);
    if (signal?.aborted) throw new Error(CODE_SCAN_CANCELLED);
    if (!environment.startWorker) {
      return decode_visual_code(pixels.data, size.width, size.height, originalWidth, originalHeight);
    }
    const buffer = new Uint8Array(pixels.data).buffer;
    return await decode_in_worker(
      environment.startWorker,
      { pixels: buffer, width: size.width, height: size.height, originalWidth, originalHeight },
      signal,
    );
  } finally {
    bitmap.close();
  }
}
