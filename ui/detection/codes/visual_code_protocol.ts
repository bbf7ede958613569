// Messages between the page and the code-scan worker.
import type { Finding } from "../findings";

export const CODE_SCAN_FAILED = "Local QR/barcode scanning failed. OCR findings are still available.";

export interface CodeScanRequest {
  pixels: ArrayBuffer;
  width: number;
  height: number;
  originalWidth: number;
  originalHeight: number;
}

export type CodeScanReply = { detections: Finding[] } | { error: string };

/** Sent to a prepared worker before any scan: it warms its decoder and answers `warmedUp`. */
export interface CodeWarmUpRequest {
  warmUp: true;
}

export interface CodeWarmUpReply {
  warmedUp: true;
}
