// The face detector on the page's own thread, for engines whose workers have no WebGL
// context (WebKitGTK). Same routine and messages as the worker; between passes it yields
// to the page so that a cancel is seen, and it stops there once cancelled. The detector is
// created ahead of the scan (when an image is opened, and again once a scan is done with
// the previous one: creating it during the scan would slow the scan's own thread) and
// warmed at the size the opened image's passes use; each scan closes the one it took.
// Once the image is closed, the prepared detector and the runtime's compiled code go.
import { PreparedSupply, set_timer } from "../scan/prepared_supply";
import type { PixelSize } from "../scan/scaled_pixels";
import { create_face_detector, forget_compiled_runtime, graphics_canvas } from "./face_detector";
import type { FaceScanMessage, FaceScanRequest } from "./face_scan_protocol";
import { probe_face_route } from "./face_route";
import { handle_face_scan_request, type FaceDetectorHandle } from "./handle_face_scan_request";
import { face_detector_input_size, warm_up_face_detector } from "./warm_face_detector";

function page_canvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

async function page_detector(): Promise<FaceDetectorHandle> {
  const canvas = graphics_canvas(() => page_canvas(1, 1));
  if (!canvas) throw new Error("No WebGL context.");
  return create_face_detector(document.baseURI, canvas);
}

let pageSupply: PreparedSupply<FaceDetectorHandle> | undefined;
function page_detector_supply(): PreparedSupply<FaceDetectorHandle> {
  if (!pageSupply) {
    const supply = new PreparedSupply<FaceDetectorHandle>({
      start: () => ({ ready: page_detector() }),
      end: (detector) => detector.close(),
      refillWhenTakenIsReady: false,
      idleLimitMs: 180_000,
      setTimer: set_timer,
    });
    globalThis.addEventListener?.("pagehide", () => supply.dispose());
    pageSupply = supply;
  }
  return pageSupply;
}

function yield_to_page(): Promise<void> {
  return new Promise((resume) => setTimeout(resume, 0));
}

/** The detector's input size for the image last opened; the one prepared after a scan is warmed at it too. */
let openedInputSize: PixelSize | undefined;

function warm_prepared(supply: PreparedSupply<FaceDetectorHandle>): void {
  const size = openedInputSize;
  if (!size) return;
  supply.tend((detector, stillPrepared) => {
    void warm_up_face_detector(detector, size, { createCanvas: page_canvas, pause: yield_to_page, stillPrepared });
  });
}

/**
 * Prepares a page-thread detector for the next scan when this page's scans run there,
 * warmed at the input size of the passes over an image of `imageSize`.
 */
export async function prepare_face_detector(imageSize: PixelSize): Promise<void> {
  openedInputSize = face_detector_input_size(imageSize.width, imageSize.height);
  // The image may have been closed meanwhile.
  if (!(await probe_face_route()) || !openedInputSize) return;
  const supply = page_detector_supply();
  supply.prepare();
  warm_prepared(supply);
}

/** Ends the prepared detector and lets go of the runtime's compiled code: no image is open. */
export function release_face_detector(): void {
  openedInputSize = undefined;
  pageSupply?.release();
  forget_compiled_runtime();
}

export function run_faces_on_page(
  request: FaceScanRequest,
  post: (message: FaceScanMessage) => void,
  isCancelled: () => boolean,
): Promise<void> {
  const supply = page_detector_supply();
  return handle_face_scan_request(request, post, {
    createDetector: () => supply.take().ready,
    createCanvas: page_canvas,
    loadLimitMs: 60_000,
    setTimer: set_timer,
    isCancelled,
    pause: yield_to_page,
  }).finally(() => {
    supply.refill();
    warm_prepared(supply);
  });
}
