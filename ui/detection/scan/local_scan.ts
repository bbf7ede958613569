// One local scan run: OCR, then the code scan, then the face scan, one after another.
// Only the current run writes state; a run made stale by a newer run, a cancel or a new
// image drops everything it produces.
import type { Finding, OcrResult } from "../findings";
import type { OcrProgress } from "../ocr/ocr_result";
import type { OcrStatus } from "../../workspace/workspace_state";
import { CODE_STAGE_UNAVAILABLE, FACE_STAGE_UNAVAILABLE, image_scan_summary, is_image_scan_finished } from "./scan_summary";

export const OCR_DEFAULT_FAILURE = "OCR could not process this image. Please try again.";
export const IMAGE_SCAN_STARTED = "Scanning screenshot for local QR codes, barcodes, and face-like regions…";
const SCAN_CANCELLED = "Local image scan cancelled.";

export interface ScanFeatures {
  qr_barcode_scan?: boolean;
  face_detection?: boolean;
}

export interface ScanStages {
  recognize(file: File, onProgress: (progress: OcrProgress) => void, signal: AbortSignal): Promise<OcrResult>;
  scanCodes(file: File, signal: AbortSignal): Promise<Finding[]>;
  scanFaces(file: File, onProgress: (text: string) => void, signal: AbortSignal): Promise<Finding[]>;
}

/** What a run writes; applied by the host in one step. */
export interface ScanStatePatch {
  ocrStatus?: OcrStatus;
  ocrProgress?: OcrProgress;
  ocrResult?: OcrResult | null;
  ocrError?: string;
  imageFindings?: Finding[];
  imageScanMessage?: string;
  /** Drops every review decision (a new OCR result arrived). */
  clearReviewStates?: true;
}

/** The workspace as the scan sees it. */
export interface ScanHost {
  file(): File | null;
  ocrStatus(): OcrStatus;
  features(): ScanFeatures | undefined;
  /** Advances the run counter and gives the new value. */
  advanceRunId(): number;
  currentRunId(): number;
  abortController(): AbortController | null;
  setAbortController(controller: AbortController | null): void;
  apply(patch: ScanStatePatch): void;
}

/** The engine rejects with bare values; only error objects carry a message worth showing. */
function message_of(error: unknown): string {
  return error instanceof Error ? error.message : "";
}

export async function run_local_scan(host: ScanHost, stages: ScanStages): Promise<void> {
  const file = host.file();
  if (!file || host.ocrStatus() === "processing") return;
  const runId = host.advanceRunId();
  // An earlier run still in its image scans is stale now; stop its workers at once.
  host.abortController()?.abort();
  const controller = new AbortController();
  host.setAbortController(controller);
  const signal = controller.signal;
  const current = () => host.currentRunId() === runId;
  const features = host.features();
  const codesOn = features?.qr_barcode_scan !== false;
  const facesOn = features?.face_detection !== false;
  host.apply({ ocrStatus: "processing", ocrProgress: { status: "Starting OCR", progress: 0 }, ocrResult: null, ocrError: "" });

  try {
    const result = await stages.recognize(
      file,
      (progress) => {
        if (current()) host.apply({ ocrProgress: progress });
      },
      signal,
    );
    if (!current()) return;
    host.apply({
      ocrResult: result,
      clearReviewStates: true,
      ocrStatus: "done",
      imageFindings: [],
      imageScanMessage: IMAGE_SCAN_STARTED,
    });

    const findings: Finding[] = [];
    const failures: string[] = [];
    const stage = async (run: () => Promise<Finding[]>, label: string) => {
      try {
        findings.push(...(await run()));
      } catch (error) {
        if (signal.aborted) throw new Error(SCAN_CANCELLED, { cause: error });
        failures.push(label);
      }
    };
    if (codesOn) await stage(() => stages.scanCodes(file, signal), CODE_STAGE_UNAVAILABLE);
    if (facesOn) {
      await stage(
        () =>
          stages.scanFaces(
            file,
            (text) => {
              if (current()) host.apply({ imageScanMessage: text });
            },
            signal,
          ),
        FACE_STAGE_UNAVAILABLE,
      );
    }
    if (current()) host.apply({ imageFindings: findings, imageScanMessage: image_scan_summary(findings, failures) });
  } catch (error) {
    if (current()) host.apply({ ocrError: message_of(error) || OCR_DEFAULT_FAILURE, ocrStatus: "error" });
  } finally {
    if (host.abortController() === controller) host.setAbortController(null);
  }
}

export function cancel_local_scan(host: ScanHost): void {
  host.advanceRunId();
  host.abortController()?.abort();
  host.setAbortController(null);
  host.apply({ ocrStatus: "idle", imageScanMessage: "", ocrProgress: { status: "", progress: 0 } });
}

export function is_local_scan_finished(ocrStatus: OcrStatus, imageScanMessage: string): boolean {
  return ocrStatus === "done" && is_image_scan_finished(imageScanMessage);
}
