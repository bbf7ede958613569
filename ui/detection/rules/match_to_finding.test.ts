import { describe, expect, it } from "vitest";
import { ocr_line } from "../testing/ocr_fixture";
import { match_to_finding } from "./match_to_finding";
import type { RuleMatch } from "./rule_match";

const TOKEN = "abcdefghijklmnopqrstuvwx";

const hit = (start: number, end: number, category: RuleMatch["category"]): RuleMatch => ({
  lineIndex: 3,
  start,
  end,
  text: "value",
  category,
  risk: "high",
  reason: "reason",
});

describe("match_to_finding", () => {
  // one OCR word that glues a token label to the value, with more after it
  const glued = ocr_line(`token:${TOKEN}/tail next`, { wordConfidences: [80, 60] });

  it("covers the rest of a glued label word for api keys", () => {
    const finding = match_to_finding(hit(6, 30, "api_key"), glued);
    expect(finding.id).toBe("3-6-30");
    expect(finding.box).toEqual({ x: 160, y: 100, width: 290, height: 20 });
    expect(finding.confidence).toBe(80);
    expect(finding.source).toEqual(["ocr_rules"]);
  });

  it("covers only the matched characters for other categories", () => {
    expect(match_to_finding(hit(6, 30, "credential_context"), glued).box).toEqual({
      x: 160,
      y: 100,
      width: 240,
      height: 20,
    });
  });

  it("spans several words and averages their confidences", () => {
    const line = ocr_line("a bc de f", { wordConfidences: [10, 70, 90, 10] });
    const finding = match_to_finding(hit(3, 6, "password"), line);
    expect(finding.box).toEqual({ x: 130, y: 100, width: 30, height: 20 });
    expect(finding.confidence).toBe(80);
  });

  it("falls back to the line's box and confidence when no word is covered", () => {
    const line = { ...ocr_line("abc def", { confidence: 42 }), words: [] };
    const finding = match_to_finding(hit(0, 3, "email"), line);
    expect(finding.box).toEqual(line.box);
    expect(finding.confidence).toBe(42);
  });

  it("keeps a hit's own box and confidence", () => {
    const own = { ...hit(0, 3, "edge_text"), box: { x: 1, y: 2, width: 3, height: 4 }, confidence: 12 };
    expect(match_to_finding(own, ocr_line("abc"))).toMatchObject({ box: own.box, confidence: 12 });
  });
});
