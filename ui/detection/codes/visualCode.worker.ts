// Module worker of the code scan: one request, one reply.
import { handle_code_scan_request } from "./handle_code_scan_request";
import type { CodeScanRequest } from "./visual_code_protocol";

self.onmessage = (event: MessageEvent<CodeScanRequest>) => {
  handle_code_scan_request(event.data, (reply) => self.postMessage(reply));
};
