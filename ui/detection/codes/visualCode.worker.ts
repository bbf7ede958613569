// Module worker of the code scan: an optional warm-up while it waits prepared, then one
// request and one reply.
import { handle_code_scan_request } from "./handle_code_scan_request";
import type { CodeScanRequest, CodeWarmUpReply, CodeWarmUpRequest } from "./visual_code_protocol";
import { warm_up_decoder } from "./warm_up_decoder";

self.onmessage = (event: MessageEvent<CodeScanRequest | CodeWarmUpRequest>) => {
  const request = event.data;
  if ("warmUp" in request) {
    try {
      warm_up_decoder();
    } finally {
      self.postMessage({ warmedUp: true } satisfies CodeWarmUpReply);
    }
    return;
  }
  handle_code_scan_request(request, (reply) => self.postMessage(reply));
};
