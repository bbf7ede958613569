// Page side of the code scan: scale the decoded image to at most 1600 pixels, read its
// pixels and hand them to a module worker no earlier scan touched, prepared ahead (or
// decode on the page thread when the environment has no workers). An abort terminates
// the worker at once; the next one is prepared when the scan ends.
import type { DecodedImage } from "../decoded_image";
import type { Finding } from "../findings";
import { draw_scaled, fit_within, type PixelSize } from "../scan/scaled_pixels";
import { read_stage_pixels, scan_in_worker } from "../scan/worker_scan";
import { CODE_SCAN_MAX_SIDE } from "./code_formats";
import { decode_visual_code } from "./decode_visual_code";
import { page_code_worker_supply } from "./prepared_code_worker";
import { CODE_SCAN_FAILED, type CodeScanReply, type CodeScanRequest } from "./visual_code_protocol";

export const CODE_SCAN_CANCELLED = "Local code scan cancelled.";
export const CODE_SCAN_NO_CANVAS = "Snapveil could not prepare the image for local code scanning.";

export interface CodeScanEnvironment {
  readPixels: (bitmap: ImageBitmap, size: PixelSize) => ImageData | undefined;
  /** The scan's worker, ready to decode; undefined without workers. */
  startWorker?: () => Worker | Promise<Worker>;
  /** Told when a scan is done with its worker. */
  scanEnded?: () => void;
}

export function browser_code_scan_environment(): CodeScanEnvironment {
  const supply = page_code_worker_supply();
  return {
    readPixels: (bitmap, size) => draw_scaled(bitmap, size)?.pixels,
    startWorker: supply ? () => supply.take().ready : undefined,
    scanEnded: supply ? () => supply.refill() : undefined,
  };
}

/** Gets a worker ready for the next code scan (an image was opened). */
export function prepare_code_scan(): void {
  page_code_worker_supply()?.prepare();
}

/** Ends the prepared worker: no image is open. */
export function release_code_scan(): void {
  page_code_worker_supply()?.release();
}

export async function scan_visual_codes(
  image: DecodedImage,
  signal?: AbortSignal,
  environment: CodeScanEnvironment = browser_code_scan_environment(),
): Promise<Finding[]> {
  if (signal?.aborted) throw new Error(CODE_SCAN_CANCELLED);
  const { width: originalWidth, height: originalHeight } = image;
  const size = fit_within(originalWidth, originalHeight, CODE_SCAN_MAX_SIDE);
  const pixels = read_stage_pixels(
    image,
    size,
    environment.readPixels,
    { cancelled: CODE_SCAN_CANCELLED, noCanvas: CODE_SCAN_NO_CANVAS },
    signal,
  );
  if (!environment.startWorker) {
    return decode_visual_code(pixels.data, size.width, size.height, originalWidth, originalHeight);
  }
  const request: CodeScanRequest = {
    pixels: new Uint8Array(pixels.data).buffer,
    width: size.width,
    height: size.height,
    originalWidth,
    originalHeight,
  };
  return scan_in_worker<CodeScanReply, Finding[]>({
    startWorker: environment.startWorker,
    request,
    transfer: [request.pixels],
    signal,
    cancelledMessage: CODE_SCAN_CANCELLED,
    workerFailedMessage: CODE_SCAN_FAILED,
    onReply: (reply, control) => {
      if ("error" in reply) control.reject(reply.error);
      else control.resolve(reply.detections ?? []);
    },
  }).finally(() => environment.scanEnded?.());
}
