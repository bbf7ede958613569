// Messages between the page and the face-scan runner (worker or page thread).
import type { FaceBox } from "./face_geometry";

export const FACE_MODEL_FAILED =
  "The bundled local face model could not run. Continue with OCR findings and manual review.";

export interface FaceScanRequest {
  rgba: ArrayBuffer;
  width: number;
  height: number;
}

export type FaceScanMessage =
  | { type: "progress"; progress: string }
  | { type: "error"; error: string }
  | { type: "done"; faces: FaceBox[] }
  /** The worker has no WebGL context, which the detector needs; the page runs it instead. */
  | { type: "no-graphics-context" };
