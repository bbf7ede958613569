// Module worker of the face scan: one request, progress messages, one final message.
// Without a WebGL context (WebKitGTK's workers by default) it says so at once, and the
// page runs the same routine on its own thread.
import { create_face_detector, graphics_canvas, keep_requests_on_origin } from "./face_detector";
import type { FaceScanMessage, FaceScanRequest } from "./face_scan_protocol";
import { handle_face_scan_request } from "./handle_face_scan_request";

const post = (message: FaceScanMessage) => self.postMessage(message);
keep_requests_on_origin(self);

self.onmessage = (event: MessageEvent<FaceScanRequest>) => {
  const canvas = graphics_canvas(() => new OffscreenCanvas(1, 1));
  if (!canvas) {
    post({ type: "no-graphics-context" });
    return;
  }
  void handle_face_scan_request(event.data, post, {
    createDetector: () => create_face_detector(self.location.href, canvas),
    createCanvas: (width, height) => new OffscreenCanvas(width, height),
    loadLimitMs: 60_000,
    setTimer: (callback, ms) => {
      const id = setTimeout(callback, ms);
      return () => clearTimeout(id);
    },
  });
};
