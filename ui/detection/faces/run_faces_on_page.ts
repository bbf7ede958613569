// The face detector on the page's own thread, for engines whose workers have no WebGL
// context (WebKitGTK). Same routine and messages as the worker; between passes it yields
// to the page so that a cancel is seen, and it stops there once cancelled.
import { create_face_detector, graphics_canvas } from "./face_detector";
import type { FaceScanMessage, FaceScanRequest } from "./face_scan_protocol";
import { handle_face_scan_request } from "./handle_face_scan_request";

function page_canvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export function run_faces_on_page(
  request: FaceScanRequest,
  post: (message: FaceScanMessage) => void,
  isCancelled: () => boolean,
): Promise<void> {
  return handle_face_scan_request(request, post, {
    createDetector: async () => {
      const canvas = graphics_canvas(() => page_canvas(1, 1));
      if (!canvas) throw new Error("No WebGL context.");
      return create_face_detector(document.baseURI, canvas);
    },
    createCanvas: page_canvas,
    loadLimitMs: 60_000,
    setTimer: (callback, ms) => {
      const id = setTimeout(callback, ms);
      return () => clearTimeout(id);
    },
    isCancelled,
    pause: () => new Promise((resume) => setTimeout(resume, 0)),
  });
}
