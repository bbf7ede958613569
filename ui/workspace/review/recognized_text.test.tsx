import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Finding, OcrWord } from "../../detection/findings";
import { OcrOverlay } from "./ocr_overlay";
import { RecognizedTextPanel } from "./recognized_text_panel";

const word: OcrWord = { text: "token", confidence: 88.5, box: { x: 10, y: 20, width: 40, height: 100 } };

describe("RecognizedTextPanel", () => {
  it("shows the text and unrounded line coordinates; word count has no singular", () => {
    const line = { text: "token", confidence: 90, box: { x: 10.125, y: 20, width: 40.5, height: 12 }, words: [word] };
    const { container } = render(<RecognizedTextPanel text={"token\nsecond"} lines={[line]} words={[word]} />);
    expect(screen.getByText("1 word boxes · coordinates are in image pixels")).toBeInTheDocument();
    expect(container.querySelector("pre.recognized-text")?.textContent).toBe("token\nsecond");
    expect(screen.getByText("View text line coordinates")).toBeInTheDocument();
    expect(container.querySelector(".ocr-coordinates code")?.textContent).toBe("x 10.125, y 20, w 40.5, h 12");
    expect(screen.getByRole("region", { name: "Recognized text" })).toBeInTheDocument();
  });

  it("empty text shows the note instead of the text and the coordinates", () => {
    const { container } = render(<RecognizedTextPanel text="" lines={[]} words={[]} />);
    expect(screen.getByText("0 word boxes · coordinates are in image pixels")).toBeInTheDocument();
    expect(screen.getByText(/No text was recognized in this image/)).toBeInTheDocument();
    expect(container.querySelector("pre")).toBeNull();
    expect(container.querySelector(".ocr-coordinates")).toBeNull();
  });
});

describe("OcrOverlay", () => {
  const base: Omit<Finding, "id" | "risk"> = {
    text: "secret",
    categories: ["api_key"],
    reason: "r",
    box: { x: 1, y: 2, width: 30, height: 10 },
    confidence: 90,
    source: ["ocr_rules"],
  };
  const detections: Finding[] = [
    { ...base, id: "a", risk: "high" },
    { ...base, id: "b", risk: "medium" },
    { ...base, id: "c", risk: "low", box: { x: 1, y: 2, width: 30, height: 100 } },
    { ...base, id: "d", risk: "low" },
  ];

  it("draws word boxes, then finding boxes classed by risk, decision and focus", () => {
    const { container } = render(
      <OcrOverlay
        words={[word]}
        imageWidth={640}
        imageHeight={480}
        detections={detections}
        reviewStates={{ a: "redact", b: "dismiss", c: "removed" }}
        focusedDetectionId="c"
      />,
    );
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 640 480");
    expect(svg.getAttribute("preserveAspectRatio")).toBe("none");
    expect(screen.getByRole("img", { name: "1 recognized text regions highlighted on the screenshot" })).toBe(svg);
    const rects = [...svg.querySelectorAll("rect")];
    expect(rects.map((r) => r.getAttribute("class"))).toEqual([
      "ocr-box",
      "detection-box risk-high is-marked",
      "detection-box risk-medium is-dismissed",
      "detection-box risk-low is-focused",
      "detection-box risk-low",
    ]);
    expect(rects.map((r) => r.getAttribute("rx"))).toEqual(["4", "2", "2", "5", "2"]);
    expect(rects[0].textContent).toBe("token · 89% confidence");
    expect(rects[1].textContent).toBe("high risk: secret");
  });
});
