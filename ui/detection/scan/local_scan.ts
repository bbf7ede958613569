// One local scan run: OCR and the text rules on its result, then the code scan, then the
// face scan, one after another; the run stores one merged finding list. Only the current
// run writes state; a run made stale by a newer run, a cancel or a new image drops
// everything it produces.
import { ERROR_OBJECTS_ONLY, error_message_of } from "../../bridge/desktop_bridge";
import type { DecodedImage } from "../decoded_image";
import type { Finding, OcrResult } from "../findings";
import type { OcrProgress } from "../ocr/ocr_result";
import { merge_image_findings } from "../merge_image_findings";
import { run_text_rules } from "../rules/run_text_rules";
import {
  CODE_STAGE_UNAVAILABLE,
  FACE_STAGE_UNAVAILABLE,
  image_scan_summary,
  is_image_scan_finished,
} from "./scan_summary";

export const OCR_DEFAULT_FAILURE = "OCR could not process this image. Please try again.";
export const IMAGE_SCAN_STARTED = "Scanning screenshot for local QR codes, barcodes, and face-like regions…";
const SCAN_CANCELLED = "Local image scan cancelled.";

export type OcrStatus = "idle" | "processing" | "done" | "error";

export interface ScanFeatures {
  qr_barcode_scan?: boolean;
  face_detection?: boolean;
}

export interface ScanStages {
  recognize(image: DecodedImage, onProgress: (progress: OcrProgress) => void, signal: AbortSignal): Promise<OcrResult>;
  scanCodes(image: DecodedImage, signal: AbortSignal): Promise<Finding[]>;
  scanFaces(image: DecodedImage, onProgress: (text: string) => void, signal: AbortSignal): Promise<Finding[]>;
  /** Gets the engines of the stages that are on ready ahead of a scan of `image` (it was opened). */
  prepare?(image: DecodedImage, features: ScanFeatures | undefined): void;
  /** Lets the engines go of what they prepared: no image is open any more. */
  release?(): void;
}

/** What a run writes; applied by the host in one step. */
export interface ScanStatePatch {
  ocrStatus?: OcrStatus;
  ocrProgress?: OcrProgress;
  ocrResult?: OcrResult | null;
  ocrError?: string;
  /** The text findings, joined by the code and face findings once those stages end. */
  findings?: Finding[];
  imageScanMessage?: string;
  /** Drops every review decision (a new OCR result arrived). */
  clearReviewStates?: true;
}

/** The workspace as the scan sees it. */
export interface ScanHost {
  image(): DecodedImage | null;
  ocrStatus(): OcrStatus;
  features(): ScanFeatures | undefined;
  /** Advances the run counter and gives the new value. */
  advanceRunId(): number;
  currentRunId(): number;
  abortController(): AbortController | null;
  setAbortController(controller: AbortController | null): void;
  apply(patch: ScanStatePatch): void;
}

export async function run_local_scan(host: ScanHost, stages: ScanStages): Promise<void> {
  const image = host.image();
  if (!image || host.ocrStatus() === "processing") return;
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
  host.apply({
    ocrStatus: "processing",
    ocrProgress: { status: "Starting OCR", progress: 0 },
    ocrResult: null,
    ocrError: "",
    findings: [],
  });

  try {
    const result = await stages.recognize(
      image,
      (progress) => {
        if (current()) host.apply({ ocrProgress: progress });
      },
      signal,
    );
    if (!current()) return;
    const textFindings = run_text_rules(result, image.width, image.height);
    host.apply({
      ocrResult: result,
      clearReviewStates: true,
      ocrStatus: "done",
      findings: textFindings,
      imageScanMessage: IMAGE_SCAN_STARTED,
    });

    const imageFindings: Finding[] = [];
    const failures: string[] = [];
    const stage = async (run: () => Promise<Finding[]>, label: string) => {
      try {
        imageFindings.push(...(await run()));
      } catch (error) {
        if (signal.aborted) throw new Error(SCAN_CANCELLED, { cause: error });
        failures.push(label);
      }
    };
    if (codesOn) await stage(() => stages.scanCodes(image, signal), CODE_STAGE_UNAVAILABLE);
    if (facesOn) {
      await stage(
        () =>
          stages.scanFaces(
            image,
            (text) => {
              if (current()) host.apply({ imageScanMessage: text });
            },
            signal,
          ),
        FACE_STAGE_UNAVAILABLE,
      );
    }
    if (current()) {
      host.apply({
        findings: merge_image_findings(textFindings, imageFindings),
        imageScanMessage: image_scan_summary(imageFindings, failures),
      });
    }
  } catch (error) {
    // The engine rejects with bare values; only error objects carry a message worth showing.
    if (current())
      host.apply({ ocrError: error_message_of(error, OCR_DEFAULT_FAILURE, ERROR_OBJECTS_ONLY), ocrStatus: "error" });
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
