// The page side of an image stage that runs in a module worker: read the decoded image's
// pixels at the stage's size, then hand one request to a worker no earlier scan touched
// (started now, or prepared ahead and handed over when ready). The scan settles once (an
// answer from the reply handler, the worker's error event, a failed start or the abort) and
// the worker is ended whichever way it settles, also one that arrives after the settling.
import type { DecodedImage } from "../decoded_image";
import type { PixelSize } from "./scaled_pixels";

export interface StagePixelTexts {
  cancelled: string;
  noCanvas: string;
}

/** The image's pixels at `size`; fails with the stage's texts without a canvas or once aborted. */
export function read_stage_pixels(
  image: DecodedImage,
  size: PixelSize,
  readPixels: (bitmap: ImageBitmap, size: PixelSize) => ImageData | undefined,
  texts: StagePixelTexts,
  signal?: AbortSignal,
): ImageData {
  const pixels = readPixels(image.bitmap, size);
  if (!pixels) throw new Error(texts.noCanvas);
  if (signal?.aborted) throw new Error(texts.cancelled);
  return pixels;
}

export interface WorkerScanControl<T> {
  resolve(value: T): void;
  reject(message: string): void;
  /** True once the scan has settled; the handler stops there. */
  settled(): boolean;
  /** Ends the worker without settling (the stage goes on elsewhere). */
  endWorker(): void;
}

export interface WorkerScan<Reply, T> {
  /** The scan's worker; a failure (thrown or rejected) settles the scan with that error. */
  startWorker: () => Worker | Promise<Worker>;
  request: unknown;
  transfer: Transferable[];
  signal?: AbortSignal;
  cancelledMessage: string;
  workerFailedMessage: string;
  onReply: (reply: Reply, control: WorkerScanControl<T>) => void;
  /** Runs the stage on the page instead, without a worker (known not to serve it here). */
  runWithoutWorker?: (control: WorkerScanControl<T>) => void;
}

export function scan_in_worker<Reply, T>(scan: WorkerScan<Reply, T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    let worker: Worker | undefined;
    const settle = (finish: () => void) => {
      if (settled) return;
      settled = true;
      scan.signal?.removeEventListener("abort", onAbort);
      worker?.terminate();
      finish();
    };
    const onAbort = () => settle(() => reject(new Error(scan.cancelledMessage)));
    const control: WorkerScanControl<T> = {
      resolve: (value) => settle(() => resolve(value)),
      reject: (message) => settle(() => reject(new Error(message))),
      settled: () => settled,
      endWorker: () => worker?.terminate(),
    };
    const begin = (started: Worker) => {
      if (settled) {
        started.terminate();
        return;
      }
      worker = started;
      worker.onmessage = (event: MessageEvent<Reply>) => {
        if (!settled) scan.onReply(event.data, control);
      };
      worker.onerror = (event) => {
        event.preventDefault?.();
        settle(() => reject(new Error(scan.workerFailedMessage)));
      };
      worker.postMessage(scan.request, scan.transfer);
    };
    const failStart = (error: unknown) => settle(() => reject(error));
    scan.signal?.addEventListener("abort", onAbort, { once: true });
    if (scan.runWithoutWorker) {
      scan.runWithoutWorker(control);
      return;
    }
    try {
      void Promise.resolve(scan.startWorker()).then(begin, failStart);
    } catch (error) {
      failStart(error);
    }
  });
}
