// The image-scan summary line; its wording also tells the workspace that a scan is finished.
import type { Finding } from "../findings";

export const CODE_STAGE_UNAVAILABLE = "QR/barcode scan unavailable";
export const FACE_STAGE_UNAVAILABLE = "face scan unavailable";
const COMPLETE = "Local image scan complete";
const PARTIAL = "Local image scan partial";

function counted(count: number, noun: string): string {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}

export function image_scan_summary(findings: readonly Finding[], failureLabels: readonly string[]): string {
  const codes = findings.filter((finding) => finding.categories.includes("visual_code")).length;
  const faces = findings.filter((finding) => finding.categories.includes("face")).length;
  const parts: string[] = [];
  if (codes > 0) parts.push(counted(codes, "code region"));
  if (faces > 0) parts.push(counted(faces, "face-like region"));
  const found = parts.length > 0 ? `${parts.join(" and ")} found` : "no candidate regions found";
  if (failureLabels.length === 0) return `${COMPLETE}: ${found}.`;
  return `${PARTIAL}: ${found}; ${failureLabels.join(" and ")}. Review the screenshot manually.`;
}

export function is_image_scan_finished(imageScanMessage: string): boolean {
  return imageScanMessage.startsWith(COMPLETE) || imageScanMessage.startsWith(PARTIAL);
}
