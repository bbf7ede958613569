import { describe, expect, it } from "vitest";
import type { Finding, ImageRect } from "./findings";
import { merge_image_findings } from "./merge_image_findings";

const box = (x: number, y: number, width: number, height: number): ImageRect => ({ x, y, width, height });

const textFinding = (id: string, risk: Finding["risk"], at: ImageRect, confidence = 91): Finding => ({
  id,
  text: `value ${id}`,
  categories: ["api_key"],
  risk,
  reason: "Long token-like value; review whether it is a credential",
  box: at,
  confidence,
  source: ["ocr_rules"],
});

const code = (at: ImageRect, risk: Finding["risk"] = "medium", reason = "QR code contains a link"): Finding => ({
  id: `visual-code-${at.x}-${at.y}-11`,
  text: "QR code",
  categories: ["visual_code"],
  risk,
  reason,
  box: at,
  confidence: 100,
  source: ["barcode"],
});

const face = (at: ImageRect): Finding => ({
  id: `face-${at.x}-${at.y}-0`,
  text: "Face",
  categories: ["face"],
  risk: "low",
  reason: "Face-like region",
  box: at,
  confidence: 93,
  source: ["computer_vision"],
});

describe("merge_image_findings", () => {
  it("merges a covering code into the text finding", () => {
    const text = textFinding("0-0-24", "high", box(100, 100, 200, 20));
    const [merged, ...rest] = merge_image_findings([text], [code(box(90, 60, 220, 220), "low")]);
    expect(rest).toEqual([]);
    expect(merged).toEqual({
      ...text,
      box: box(90, 60, 220, 220),
      categories: ["api_key", "visual_code"],
      source: ["ocr_rules", "barcode"],
      risk: "high",
      reason: "Long token-like value; review whether it is a credential; QR code contains a link",
    });
    expect(text.box).toEqual(box(100, 100, 200, 20));
  });

  it.each([
    [0.55, 1],
    [0.549, 2],
  ])("a code overlapping by %s gives %s finding(s)", (overlap, count) => {
    // text box 100 x 10 at 0,0; code box 100 x 10 shifted so that the overlap is `overlap`.
    const shift = 100 * (1 - overlap);
    const found = merge_image_findings(
      [textFinding("0-0-1", "medium", box(0, 0, 100, 10))],
      [code(box(shift, 0, 100, 10))],
    );
    expect(found).toHaveLength(count);
  });

  it("takes the higher risk of a code and does not repeat its reason", () => {
    const medium = textFinding("0-0-1", "medium", box(0, 0, 10, 10));
    const [merged] = merge_image_findings(
      [{ ...medium, reason: "Token; QR code contains a link" }],
      [code(box(0, 0, 10, 10), "high")],
    );
    expect(merged.risk).toBe("high");
    expect(merged.reason).toBe("Token; QR code contains a link");
  });

  it("merges into the first finding in list order and never merges faces", () => {
    const first = textFinding("1-0-1", "high", box(0, 50, 10, 10));
    const second = textFinding("0-0-1", "medium", box(0, 0, 10, 10));
    const found = merge_image_findings([first, second], [code(box(0, 0, 10, 60)), face(box(0, 0, 10, 10))]);
    expect(found.map((finding) => [finding.id, finding.categories])).toEqual([
      ["1-0-1", ["api_key", "visual_code"]],
      ["0-0-1", ["api_key"]],
      ["face-0-0-0", ["face"]],
    ]);
  });

  it("appends a code without a target and sorts by risk, top, left", () => {
    const found = merge_image_findings(
      [textFinding("0-0-1", "medium", box(0, 100, 10, 10))],
      [code(box(500, 0, 50, 50), "high")],
    );
    expect(found.map((finding) => finding.id)).toEqual(["visual-code-500-0-11", "0-0-1"]);
  });
});
