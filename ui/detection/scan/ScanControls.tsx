// The scan's controls in the workbench: next-step prompt, OCR progress, OCR error line
// and the image-scan status line.
import { ScanText } from "lucide-react";
import type { OcrProgress } from "../ocr/ocr_result";
import type { OcrStatus } from "./local_scan";

const PROMPTS: Record<OcrStatus, { title: string; line: string; button: string }> = {
  done: {
    title: "OCR finished",
    line: "Review the recognized text and highlighted regions below.",
    button: "Run OCR again",
  },
  processing: {
    title: "Reading screenshot text",
    line: "Text recognition runs locally on this device.",
    button: "Reading text…",
  },
  idle: { title: "Ready to scan", line: "Text recognition runs locally on this device.", button: "Find text" },
  error: { title: "Ready to scan", line: "Text recognition runs locally on this device.", button: "Find text" },
};

export function NextStepPrompt({ ocrStatus, onScan }: { ocrStatus: OcrStatus; onScan: () => void }) {
  const prompt = PROMPTS[ocrStatus];
  return (
    <div className="next-step">
      <span className="next-step-icon" aria-hidden="true">
        <ScanText size={20} />
      </span>
      <div>
        <strong>{prompt.title}</strong>
        <p>{prompt.line}</p>
      </div>
      <button type="button" className="primary-button" onClick={onScan} disabled={ocrStatus === "processing"}>
        <ScanText size={16} aria-hidden="true" />
        {prompt.button}
      </button>
    </div>
  );
}

export function OcrProgressBlock({ progress, onCancel }: { progress: OcrProgress; onCancel: () => void }) {
  return (
    <div className="ocr-progress" role="status" aria-live="polite">
      <div className="progress-copy">
        <span>{progress.status || "Preparing OCR"}</span>
        <span>{progress.progress}%</span>
      </div>
      <div className="progress-track">
        <div style={{ width: `${progress.progress}%` }} />
      </div>
      <p>The first scan may take longer while the English OCR model loads.</p>
      <button type="button" className="text-button" onClick={onCancel}>
        Cancel scan
      </button>
    </div>
  );
}

export function OcrErrorLine({ ocrError }: { ocrError: string }) {
  if (!ocrError) return null;
  return (
    <p className="ocr-error" role="alert">
      OCR failed: {ocrError}
    </p>
  );
}

export function ImageScanStatusLine({ message }: { message: string }) {
  if (!message) return null;
  return (
    <p className="integration-message" role="status">
      {message}
    </p>
  );
}

/** The controls in their order; the progress block shows only while OCR runs. */
export function ScanControls(props: {
  ocrStatus: OcrStatus;
  ocrProgress: OcrProgress;
  ocrError: string;
  imageScanMessage: string;
  onScan: () => void;
  onCancel: () => void;
}) {
  return (
    <>
      <NextStepPrompt ocrStatus={props.ocrStatus} onScan={props.onScan} />
      {props.ocrStatus === "processing" && <OcrProgressBlock progress={props.ocrProgress} onCancel={props.onCancel} />}
      <OcrErrorLine ocrError={props.ocrError} />
      <ImageScanStatusLine message={props.imageScanMessage} />
    </>
  );
}
