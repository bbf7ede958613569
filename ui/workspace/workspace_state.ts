// The workspace's state: one screenshot at a time with everything that belongs to it,
// plus the few values that outlive an image. One store per main page (AppShell makes it).
//
// How other modules use it:
// - Components get the store with `useWorkspaceStore()` and read the current state with
//   `useWorkspace()` (re-rendered on every change); plain functions take the store itself.
// - Reading: `store.get()` is always the latest state (safe inside async work).
// - Writing: `store.update(patch)` or `store.update((state) => patch)` merges a partial
//   state. Write per-image logic (scan, review, editor, previews) as functions of the
//   store, and compare `scanRunId` / the file before applying asynchronous results.
// - Images enter only through `store.add_screenshot(file, { autoScan })`, which checks
//   size, type and decodability, and resets every per-image field on acceptance;
//   `store.remove_screenshot()` empties the workspace. Both abort a running scan.
// - `store.clear()` lets go of everything the signed-in account left in the workspace
//   (image, findings, masks, previews, notices) when that account signs out or changes.
// - An intake whose file comes later (a dialog, a clipboard or file read, a capture pick-up)
//   takes `store.begin_intake()` before it waits: what it brings after a clear is ignored, so
//   nothing one account started reaches the next.
// - The image is decoded once, at intake: `activeScreenshot.image` is the bitmap every
//   stage reads. The store releases it when the image is replaced, removed or disposed.
import type { DecodedImage } from "../detection/decoded_image";
import type { Finding, FindingCategory, ImageRect, OcrResult } from "../detection/findings";
import type { OcrProgress } from "../detection/ocr/ocr_result";
import type { OcrStatus } from "../detection/scan/local_scan";
import { DEFAULT_BEAUTIFY_OPTIONS, type BeautifyOptions } from "./beautify";
import { probe_image_file, type ImageDimensions, type ProbeResult } from "./image_probe";
import {
  BYTES_PER_MB,
  WRONG_TYPE_MESSAGE,
  is_accepted_upload,
  probe_refusal,
  too_large_message,
} from "./intake_limits";
import type { RedactionRect } from "./redaction";

export interface ActiveScreenshot {
  file: File;
  /** Object URL of `file`, revoked when the record is replaced, dropped or the page goes. */
  previewUrl: string;
  /** `file` decoded; released with the record. */
  image: DecodedImage;
}

export type ReviewDecision = "redact" | "dismiss" | "removed";

export interface FindingOverride {
  box?: ImageRect;
  category?: FindingCategory;
}

/** Everything that belongs to the loaded screenshot; reset when an image is added or removed. */
export interface ImageState {
  activeScreenshot: ActiveScreenshot | null;
  pendingAutoScanFile: File | null;
  scanRunId: number;
  scanAbort: AbortController | null;
  ocrStatus: OcrStatus;
  ocrResult: OcrResult | null;
  ocrError: string;
  /** The last scan's findings: text findings merged with the code and face findings. */
  findings: Finding[];
  imageScanMessage: string;
  imageSize: ImageDimensions;
  findingOverrides: Record<string, FindingOverride>;
  reviewStates: Record<string, ReviewDecision>;
  autoRedactEnabled: boolean;
  autoRedactExclusions: ReadonlySet<string>;
  redactions: RedactionRect[];
  drawMode: boolean;
  draft: RedactionRect | null;
  editorError: string;
  noRedactionsConfirmed: boolean;
  autoBeautifyEnabled: boolean;
  beautifyOptions: BeautifyOptions;
  designVariant: number;
  designSuggestedFor: File | null;
  imageBrightness: number;
  pageError: string;
}

/** Preview values; the preview rules reset them when the file or the masks change. */
export interface PreviewState {
  redactedPreviewUrl: string | null;
  isBuildingPreview: boolean;
  previewReviewed: boolean;
  beautifiedPreviewUrl: string | null;
  beautifiedPng: Blob | null;
  isBuildingBeautified: boolean;
  finalPreviewReviewed: boolean;
}

/** The outcome of the last export or copy: it tells of the image it was made from, so a new
 *  image clears it; removing the image keeps the line (the preview rules drop the saved paths). */
export interface OutputNotices {
  copyMessage: string;
  exportMessage: string;
  savedPath: string | null;
  beautifyExportMessage: string;
  beautifySavedPath: string | null;
  beautifyError: string;
}

/** Values that outlive an image: neither adding nor removing one touches them. */
export interface LastingState {
  ocrProgress: OcrProgress;
  focusedDetectionId: string | null;
  isDragging: boolean;
}

export type WorkspaceState = ImageState & PreviewState & OutputNotices & LastingState;

export interface AddScreenshotOptions {
  autoScan?: boolean;
}

/** What became of one `add_screenshot` call. */
export type IntakeOutcome =
  | { status: "accepted" }
  | { status: "refused"; message: string }
  /** No file was given, or a later intake replaced this one before it finished. */
  | { status: "ignored" };

/** An intake begun before its file arrived; it lapses when the workspace is cleared. */
export interface IntakeTicket {
  /** False once the workspace was cleared after the intake began. */
  current(): boolean;
  /** `add_screenshot` while the ticket is current; afterwards the file is ignored. */
  add_screenshot(file: File | null | undefined, options?: AddScreenshotOptions): Promise<IntakeOutcome>;
}

export interface WorkspaceStoreOptions {
  /** The configured size limit in MB at the moment of the call (20 without a configuration). */
  maxFileSizeMb: () => number;
  probeImage?: (file: File) => Promise<ProbeResult>;
  createObjectUrl?: (file: File) => string;
  revokeObjectUrl?: (url: string) => void;
}

export interface WorkspaceStore {
  get(): WorkspaceState;
  subscribe(listener: () => void): () => void;
  update(change: Partial<WorkspaceState> | ((state: WorkspaceState) => Partial<WorkspaceState>)): void;
  add_screenshot(file: File | null | undefined, options?: AddScreenshotOptions): Promise<IntakeOutcome>;
  remove_screenshot(): void;
  /** Empties the workspace back to its initial state, notices included (the account changed). */
  clear(): void;
  begin_intake(): IntakeTicket;
  /** Releases the current image's object URL and bitmap (the page is going away). */
  dispose(): void;
}

export const INITIAL_BRIGHTNESS = 160;

function fresh_image_state(): Omit<
  ImageState,
  "activeScreenshot" | "pendingAutoScanFile" | "scanRunId" | "scanAbort" | "beautifyOptions"
> {
  return {
    ocrStatus: "idle",
    ocrResult: null,
    ocrError: "",
    findings: [],
    imageScanMessage: "",
    imageSize: { width: 0, height: 0 },
    findingOverrides: {},
    reviewStates: {},
    autoRedactEnabled: true,
    autoRedactExclusions: new Set<string>(),
    redactions: [],
    drawMode: false,
    draft: null,
    editorError: "",
    noRedactionsConfirmed: false,
    autoBeautifyEnabled: true,
    designVariant: 0,
    designSuggestedFor: null,
    imageBrightness: INITIAL_BRIGHTNESS,
    pageError: "",
  };
}

function no_output_notices(): OutputNotices {
  return {
    copyMessage: "",
    exportMessage: "",
    savedPath: null,
    beautifyExportMessage: "",
    beautifySavedPath: null,
    beautifyError: "",
  };
}

export function initial_workspace_state(): WorkspaceState {
  return {
    ...fresh_image_state(),
    ...no_output_notices(),
    activeScreenshot: null,
    pendingAutoScanFile: null,
    scanRunId: 0,
    scanAbort: null,
    beautifyOptions: { ...DEFAULT_BEAUTIFY_OPTIONS },
    redactedPreviewUrl: null,
    isBuildingPreview: false,
    previewReviewed: false,
    beautifiedPreviewUrl: null,
    beautifiedPng: null,
    isBuildingBeautified: false,
    finalPreviewReviewed: false,
    ocrProgress: { status: "", progress: 0 },
    focusedDetectionId: null,
    isDragging: false,
  };
}

export function create_workspace_store(options: WorkspaceStoreOptions): WorkspaceStore {
  const probeImage = options.probeImage ?? probe_image_file;
  const createObjectUrl = options.createObjectUrl ?? ((file: File) => URL.createObjectURL(file));
  const revokeObjectUrl = options.revokeObjectUrl ?? ((url: string) => URL.revokeObjectURL(url));
  let state = initial_workspace_state();
  let intakeSerial = 0;
  let clearings = 0;
  const listeners = new Set<() => void>();

  const update: WorkspaceStore["update"] = (change) => {
    const patch = typeof change === "function" ? change(state) : change;
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };

  /** Ends the current image's scan and gives back its object URL and bitmap. */
  const releaseActive = () => {
    state.scanAbort?.abort();
    if (!state.activeScreenshot) return;
    revokeObjectUrl(state.activeScreenshot.previewUrl);
    state.activeScreenshot.image.bitmap.close();
  };

  const refuse = (message: string): IntakeOutcome => {
    update({ pageError: message });
    return { status: "refused", message };
  };

  const addScreenshot: WorkspaceStore["add_screenshot"] = async (file, addOptions = {}) => {
    if (!file) return { status: "ignored" };
    const maxFileSizeMb = options.maxFileSizeMb();
    if (file.size > maxFileSizeMb * BYTES_PER_MB) return refuse(too_large_message(maxFileSizeMb));
    if (!is_accepted_upload(file)) return refuse(WRONG_TYPE_MESSAGE);
    const serial = ++intakeSerial;
    const probe = await probeImage(file);
    if (serial !== intakeSerial) {
      if (probe.ok) probe.image.bitmap.close();
      return { status: "ignored" };
    }
    if (!probe.ok) return refuse(probe_refusal(probe.reason));
    releaseActive();
    const { image } = probe;
    update((current) => ({
      ...fresh_image_state(),
      ...no_output_notices(),
      activeScreenshot: { file, previewUrl: createObjectUrl(file), image },
      pendingAutoScanFile: addOptions.autoScan ? file : null,
      scanRunId: current.scanRunId + 1,
      scanAbort: null,
      beautifyOptions: { ...DEFAULT_BEAUTIFY_OPTIONS },
      imageSize: { width: image.width, height: image.height },
    }));
    return { status: "accepted" };
  };

  const removeScreenshot = () => {
    intakeSerial += 1;
    releaseActive();
    update((current) => ({
      ...fresh_image_state(),
      activeScreenshot: null,
      scanRunId: current.scanRunId + 1,
      scanAbort: null,
    }));
  };

  const clear = () => {
    clearings += 1;
    intakeSerial += 1;
    releaseActive();
    update((current) => ({ ...initial_workspace_state(), scanRunId: current.scanRunId + 1 }));
  };

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    update,
    add_screenshot: addScreenshot,
    remove_screenshot: removeScreenshot,
    clear,
    begin_intake() {
      const begun = clearings;
      const current = () => begun === clearings;
      return {
        current,
        add_screenshot: async (file, addOptions) =>
          current() ? addScreenshot(file, addOptions) : { status: "ignored" },
      };
    },
    dispose: releaseActive,
  };
}
