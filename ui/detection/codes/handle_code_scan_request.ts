// The code-scan worker's one request: decode and reply with findings or the failure text.
import { decode_visual_code } from "./decode_visual_code";
import { CODE_SCAN_FAILED, type CodeScanReply, type CodeScanRequest } from "./visual_code_protocol";

export function handle_code_scan_request(request: CodeScanRequest, reply: (message: CodeScanReply) => void): void {
  try {
    const { pixels, width, height, originalWidth, originalHeight } = request;
    reply({ detections: decode_visual_code(new Uint8Array(pixels), width, height, originalWidth, originalHeight) });
  } catch {
    reply({ error: CODE_SCAN_FAILED });
  }
}
