// The three engines the local scan chains. Each is loaded when an image is opened or a scan
// first needs it, so the page starts without the engines' code; when the image is closed,
// each engine this page has loaded lets go of what it prepared.
import type { ScanStages } from "./local_scan";

/** An engine's module, loaded on first use; `whenLoaded` reaches it only once it was. */
function engine_module<M>(load: () => Promise<M>) {
  let loaded: Promise<M> | undefined;
  return {
    load: () => (loaded ??= load()),
    whenLoaded: (use: (module: M) => void) => void loaded?.then(use, () => undefined),
  };
}

const ocr = engine_module(() => import("../ocr/recognize_screenshot_text"));
const codes = engine_module(() => import("../codes/scan_visual_codes"));
const faces = engine_module(() => import("../faces/scan_faces"));

export const LOCAL_SCAN_STAGES: ScanStages = {
  recognize: async (image, onProgress, signal) =>
    (await ocr.load()).recognize_screenshot_text(image, onProgress, signal),
  scanCodes: async (image, signal) => (await codes.load()).scan_visual_codes(image, signal),
  scanFaces: async (image, onProgress, signal) => (await faces.load()).scan_faces(image, onProgress, signal),
  prepare: (image, features) => {
    void ocr.load().then((module) => module.prepare_ocr_engine(image));
    if (features?.qr_barcode_scan !== false) void codes.load().then((module) => module.prepare_code_scan());
    if (features?.face_detection !== false) void faces.load().then((module) => module.prepare_face_scan(image));
  },
  release: () => {
    ocr.whenLoaded((module) => module.release_ocr_engine());
    codes.whenLoaded((module) => module.release_code_scan());
    faces.whenLoaded((module) => module.release_face_scan());
  },
};
