// The three engines the local scan chains.
import { scan_visual_codes } from "../codes/scan_visual_codes";
import { scan_faces } from "../faces/scan_faces";
import { recognize_screenshot_text } from "../ocr/recognize_screenshot_text";
import type { ScanStages } from "./local_scan";

export const LOCAL_SCAN_STAGES: ScanStages = {
  recognize: (file, onProgress, signal) => recognize_screenshot_text(file, onProgress, signal),
  scanCodes: (file, signal) => scan_visual_codes(file, signal),
  scanFaces: (file, onProgress, signal) => scan_faces(file, onProgress, signal),
};
