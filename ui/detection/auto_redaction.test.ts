import { describe, expect, it } from "vitest";
import { is_auto_redactable, select_auto_redactions } from "./auto_redaction";
import type { Finding, FindingCategory } from "./findings";

const finding = (
  id: string,
  categories: FindingCategory[],
  risk: Finding["risk"],
  confidence: number,
  box = { x: 0, y: 0, width: 10, height: 10 },
): Finding => ({ id, text: id, categories, risk, reason: "r", box, confidence, source: ["ocr_rules"] });

describe("is_auto_redactable", () => {
  it.each<[FindingCategory[], Finding["risk"], number, boolean]>([
    [["api_key"], "high", 84.9, false],
    [["api_key"], "high", 85, true],
    [["email"], "medium", 89.99, false],
    [["email"], "medium", 90, true],
    [["private_url"], "medium", 90, true],
    [["api_key"], "medium", 100, false],
    [["visual_code"], "high", 100, true],
    [["visual_code"], "medium", 100, false],
    [["visual_code"], "low", 100, false],
    [["api_key", "edge_text"], "high", 100, false],
    [["credential_context", "placeholder"], "high", 100, false],
    [["face"], "high", 100, false],
    [["uuid"], "high", 100, false],
    [["network_address"], "medium", 100, false],
    [["email"], "low", 100, false],
  ])("%j %s at %s gives %s", (categories, risk, confidence, expected) => {
    expect(is_auto_redactable(finding("f", categories, risk, confidence))).toBe(expected);
  });
});

describe("select_auto_redactions", () => {
  it("chooses the most confident of boxes that overlap by 0.7 or more, earlier on ties", () => {
    const wide = { x: 0, y: 0, width: 100, height: 10 };
    const seventy = { x: 30, y: 0, width: 100, height: 10 };
    const apart = { x: 500, y: 0, width: 10, height: 10 };
    const chosen = select_auto_redactions([
      finding("a", ["password"], "high", 88, wide),
      finding("b", ["api_key"], "high", 95, seventy),
      finding("c", ["api_key"], "high", 90, apart),
      finding("d", ["api_key"], "high", 90, apart),
      finding("e", ["email"], "medium", 80, apart),
    ]);
    expect(chosen.map((found) => found.id)).toEqual(["b", "c"]);
  });

  it("keeps both when the overlap stays below 0.7", () => {
    const chosen = select_auto_redactions([
      finding("a", ["password"], "high", 88, { x: 0, y: 0, width: 100, height: 10 }),
      finding("b", ["api_key"], "high", 95, { x: 31, y: 0, width: 100, height: 10 }),
    ]);
    expect(chosen.map((found) => found.id)).toEqual(["b", "a"]);
  });
});
