import { describe, expect, it } from "vitest";
import type { OcrLine } from "../findings";
import { placed_line, result_of } from "../testing/ocr_fixture";
import { CLIPPED_CREDENTIAL_REASON, EDGE_TEXT_REASON, collect_edge_text_matches } from "./edge_text";
import type { RuleMatch } from "./rule_match";

const edgeHits = (lines: OcrLine[], w: number, h: number) => {
  const matches: RuleMatch[] = [];
  collect_edge_text_matches(result_of(lines), w, h, matches);
  return matches;
};

const wordAt = (x: number, y: number, width = 40, height = 20, confidence = 95): OcrLine => ({
  ...placed_line([["word", x, x + width, confidence]], y, height),
});

describe("edge margins", () => {
  it.each([
    ["W 1000: 8 px from the left", 1000, 1000, wordAt(8, 500), true],
    ["W 1000: beyond 8 px", 1000, 1000, wordAt(8.5, 500), false],
    ["W 1000: 8 px from the right", 1000, 1000, wordAt(952, 500), true],
    ["W 200: 3 px from the left", 200, 1000, wordAt(3, 500), true],
    ["W 200: beyond 3 px", 200, 1000, wordAt(3.5, 500), false],
    ["H 1000: 5 px from the top", 1000, 1000, wordAt(500, 5), true],
    ["H 1000: 5 px from the bottom", 1000, 1000, wordAt(500, 975), true],
    ["H 1000: beyond 5 px from the bottom", 1000, 1000, wordAt(500, 974.5), false],
    ["H 300: 2 px from the top", 1000, 300, wordAt(500, 2), true],
    ["H 300: beyond 2 px", 1000, 300, wordAt(500, 2.5), false],
  ])("%s", (_name, w, h, line, touches) => {
    expect(edgeHits([line], w, h)).toHaveLength(touches ? 1 : 0);
  });

  it("near the right edge begins 16 px from it for W 1000", () => {
    // a short unsure word at the top edge: near the right it is widened to the edge
    const near = edgeHits([placed_line([["ab", 964, 984, 50]], 0)], 1000, 1000)[0];
    const far = edgeHits([placed_line([["ab", 963, 983, 50]], 0)], 1000, 1000)[0];
    expect(near.reason).toBe(CLIPPED_CREDENTIAL_REASON);
    expect(near.box!.x + near.box!.width).toBe(1000);
    expect(far).toMatchObject({ reason: EDGE_TEXT_REASON, box: { x: 963, y: 0, width: 20, height: 20 } });
  });
});

describe("edge hits", () => {
  it("a plain hit covers the word itself with its confidence", () => {
    const [hit] = edgeHits(
      [
        placed_line(
          [
            ["left", 0, 40, 77],
            ["rest", 50, 90],
          ],
          500,
        ),
      ],
      1000,
      1000,
    );
    expect(hit).toEqual({
      lineIndex: 0,
      start: 0,
      end: 4,
      text: "left",
      category: "edge_text",
      risk: "medium",
      reason: EDGE_TEXT_REASON,
      confidence: 77,
      box: { x: 0, y: 500, width: 40, height: 20 },
    });
  });

  it("never takes a word that is missing from its line's text", () => {
    const line = placed_line([["edge", 0, 40]], 500);
    expect(edgeHits([{ ...line, text: "other" }], 1000, 1000)).toEqual([]);
  });

  it("a confident right-edge word without a label is a plain hit, even when short", () => {
    const [hit] = edgeHits([placed_line([["ab", 980, 1000, 70]], 500)], 1000, 1000);
    expect(hit.reason).toBe(EDGE_TEXT_REASON);
    expect(hit.box).toEqual({ x: 980, y: 500, width: 20, height: 20 });
  });

  it("joins short fragments below a keyword line and stops at a word with a colon", () => {
    const keyword = placed_line([["password", 860, 940]], 100);
    const line = placed_line(
      [
        ["key:", 860, 900],
        ["ab", 910, 930],
        ["c-d", 940, 970],
        ["xy", 980, 1000, 50],
      ],
      130,
    );
    const [hit, ...rest] = edgeHits([keyword, line], 1000, 1000);
    expect(rest).toEqual([]);
    expect(hit).toMatchObject({
      lineIndex: 1,
      start: 5,
      end: 14,
      text: "abc-dxy",
      reason: CLIPPED_CREDENTIAL_REASON,
      confidence: 50,
      // the run is 90 px wide, less than six word heights (120): the box grows left to 120 px
      box: { x: 880, y: 130, width: 120, height: 20 },
    });
  });

  it("a joined box narrower than six heights is cut at the image's left edge", () => {
    const keyword = placed_line([["secret", 0, 60]], 100);
    const [hit] = edgeHits([keyword, placed_line([["q9", 40, 60, 40]], 130)], 60, 1000).filter(
      (m) => m.lineIndex === 1,
    );
    expect(hit.box).toEqual({ x: 0, y: 130, width: 60, height: 20 });
  });

  it("without a keyword line above, an unsure right-edge word reaches out over its neighbours", () => {
    // the colon word is no obstacle here: only adjacency counts
    const line = placed_line(
      [
        ["far", 500, 530],
        ["key:", 900, 940],
        ["ab", 950, 970],
        ["xy", 980, 1000, 50],
      ],
      130,
    );
    const hit = edgeHits([line], 1000, 1000).find((m) => m.text === "xy")!;
    expect(hit.start).toBe(12);
    // the run 900..1000 is narrower than six heights, yet the box starts no further left than the run
    expect(hit.box).toEqual({ x: 900, y: 130, width: 100, height: 20 });
  });

  it("a run wider than ten heights starts ten heights before the right edge", () => {
    const line = placed_line(
      [
        ["aaaa", 700, 790],
        ["bbbb", 800, 890],
        ["cc", 900, 1000, 50],
      ],
      130,
    );
    expect(edgeHits([line], 1000, 1000)[0].box).toEqual({ x: 800, y: 130, width: 200, height: 20 });
  });

  it("a near credential label sets the box start", () => {
    const line = placed_line(
      [
        ["token:", 500, 560],
        ["abcdef", 600, 660],
        ["ghij", 900, 1000],
      ],
      130,
    );
    const [hit] = edgeHits([line], 1000, 1000);
    expect(hit).toMatchObject({
      text: "ghij",
      reason: CLIPPED_CREDENTIAL_REASON,
      box: { x: 600, y: 130, width: 400, height: 20 },
    });
  });

  it("a far credential label does not move the box start", () => {
    const line = placed_line(
      [
        ["token:", 10, 40],
        ["abcdef", 50, 110],
        ["ghij", 900, 1000],
      ],
      130,
    );
    const [hit] = edgeHits([line], 1000, 1000);
    expect(hit).toMatchObject({ reason: CLIPPED_CREDENTIAL_REASON, box: { x: 900, y: 130, width: 100, height: 20 } });
  });
});
