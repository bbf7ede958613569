// The three engines the local scan chains. Each is loaded when an image is opened or a scan
// first needs it, so the page starts without the engines' code.
import type { ScanStages } from "./local_scan";

export const LOCAL_SCAN_STAGES: ScanStages = {
  recognize: async (image, onProgress, signal) =>
    (await import("../ocr/recognize_screenshot_text")).recognize_screenshot_text(image, onProgress, signal),
  scanCodes: async (image, signal) => (await import("../codes/scan_visual_codes")).scan_visual_codes(image, signal),
  scanFaces: async (image, onProgress, signal) =>
    (await import("../faces/scan_faces")).scan_faces(image, onProgress, signal),
  prepare: (image, features) => {
    void import("../ocr/recognize_screenshot_text").then((ocr) => ocr.prepare_ocr_engine(image));
    if (features?.qr_barcode_scan !== false) {
      void import("../codes/scan_visual_codes").then((codes) => codes.prepare_code_scan());
    }
    if (features?.face_detection !== false) {
      void import("../faces/scan_faces").then((faces) => faces.prepare_face_scan(image));
    }
  },
};
