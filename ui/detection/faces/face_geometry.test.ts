import { describe, expect, it } from "vitest";
import { face_scan_passes, faces_to_findings, fit_face_scan_size, keep_face, type FaceBox } from "./face_geometry";

describe("face scan geometry", () => {
  it.each([
    [4000, 2250, 1600, 900],
    [1200, 800, 1200, 800],
    [1, 5000, 1, 1600],
  ])("scans a %i x %i screenshot at %i x %i", (w, h, sw, sh) => {
    expect(fit_face_scan_size(w, h)).toEqual({ width: sw, height: sh });
  });

  it.each([
    [
      1600,
      900,
      [
        [0, 0, 1600, 900],
        [0, 0, 1056, 594],
        [544, 0, 1056, 594],
        [0, 306, 1056, 594],
        [544, 306, 1056, 594],
      ],
    ],
    [
      1,
      1000,
      [
        [0, 0, 1, 1000],
        [0, 0, 1, 660],
        [0, 340, 1, 660],
      ],
    ],
    [
      2,
      2,
      [
        [0, 0, 2, 2],
        [0, 0, 2, 2],
      ],
    ],
    [
      50,
      50,
      [
        [0, 0, 50, 50],
        [0, 0, 33, 33],
        [17, 0, 33, 33],
        [0, 17, 33, 33],
        [17, 17, 33, 33],
      ],
    ],
  ])("a %i x %i image gets its passes", (w, h, passes) => {
    expect(face_scan_passes(w, h).map((p) => [p.x, p.y, p.width, p.height])).toEqual(passes);
  });

  it("keeps one face per place: a higher score replaces the box, an equal one does not", () => {
    const kept: FaceBox[] = [];
    keep_face(kept, { x: 100, y: 100, width: 100, height: 100, score: 0.6 });
    keep_face(kept, { x: 120, y: 110, width: 100, height: 100, score: 0.8 });
    expect(kept).toEqual([{ x: 120, y: 110, width: 100, height: 100, score: 0.8 }]);
    keep_face(kept, { x: 130, y: 120, width: 90, height: 90, score: 0.8 });
    keep_face(kept, { x: 140, y: 130, width: 20, height: 20, score: 0.7 });
    expect(kept).toEqual([{ x: 120, y: 110, width: 100, height: 100, score: 0.8 }]);
    keep_face(kept, { x: 400, y: 100, width: 100, height: 100, score: 0.6 });
    expect(kept).toHaveLength(2);
  });
});

describe("face findings", () => {
  const face = (x: number, y: number, width: number, height: number, score: number) => ({ x, y, width, height, score });

  it("scales, grows by 10 % and clamps to the source", () => {
    const findings = faces_to_findings(
      [face(400, 200, 80, 60, 0.7), face(4, 4, 100, 100, 0.735)],
      4000,
      2250,
      1600,
      900,
    );
    expect(findings[0]).toEqual({
      id: "face-980-485-0",
      text: "Face-like region detected (person not identified)",
      categories: ["face"],
      risk: "low",
      reason:
        "A local vision model found a face-like region. Review whether it should be redacted; Snapveil does not identify people.",
      box: { x: 980, y: 485, width: 240, height: 180 },
      confidence: 70,
      source: ["computer_vision"],
    });
    expect(findings[1]).toMatchObject({
      id: "face-0-0-1",
      box: { x: 0, y: 0, width: 285, height: 285 },
      confidence: 74,
    });
  });

  it("drops unusable faces but keeps counting positions", () => {
    const findings = faces_to_findings(
      [
        face(10, 10, 20, 20, 0.549),
        face(10, 10, 0, 20, 0.9),
        face(Number.NaN, 10, 20, 20, 0.9),
        face(2000, 10, 20, 20, 0.9),
        face(10, 10, 20, 20, 0.55),
      ],
      1600,
      900,
      1600,
      900,
    );
    expect(findings.map((f) => f.id)).toEqual(["face-8-8-4"]);
    expect(faces_to_findings([face(10, 10, 20, 20, 0.9)], 0, 900, 1600, 900)).toEqual([]);
  });
});
