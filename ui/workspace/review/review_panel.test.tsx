import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Finding } from "../../detection/findings";
import { ReviewPanel, type ReviewPanelProps } from "./review_panel";

function finding(id: string, overrides: Partial<Finding> = {}): Finding {
  return {
    id,
    text: `value ${id}`,
    categories: ["api_key"],
    risk: "high",
    reason: "Known token pattern",
    box: { x: 10.4, y: 20.5, width: 100, height: 12.49 },
    confidence: 91,
    source: ["ocr_rules"],
    ...overrides,
  };
}

function render_panel(props: Partial<ReviewPanelProps> = {}) {
  const handlers = {
    onReview: vi.fn(),
    onLocate: vi.fn(),
    onAdjustBox: vi.fn(),
    onChangeCategory: vi.fn(),
    onAutoRedactChange: vi.fn(),
  };
  const view = render(<ReviewPanel detections={[]} reviewStates={{}} {...handlers} {...props} />);
  return { ...handlers, ...view };
}

const card = (text: string) => screen.getByText(text).closest("article") as HTMLElement;

describe("ReviewPanel heading and counts", () => {
  it("with no findings shows the empty wording, the note and the disclaimer, and no list", () => {
    const { container } = render_panel();
    expect(screen.getByText("No suspicious patterns were found by these rules.")).toBeInTheDocument();
    expect(screen.getByText("0 findings")).toBeInTheDocument();
    expect(screen.getByText(/No findings does not mean the screenshot is safe/)).toBeInTheDocument();
    expect(screen.getByText(/Local rules and vision suggestions can miss/)).toBeInTheDocument();
    expect(container.querySelector(".detection-list")).toBeNull();
  });

  it.each([
    [1, {}, "1 of 1 need review", "1 finding"],
    [3, { a: "redact" as const }, "2 of 3 need review", "3 findings"],
  ])("%i findings", (n, reviewStates, subtitle, count) => {
    const detections = ["a", "b", "c"].slice(0, n).map((id) => finding(id));
    render_panel({ detections, reviewStates });
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    expect(screen.getByText(count)).toBeInTheDocument();
  });
});

describe("ReviewPanel cards", () => {
  it.each([
    ["text at 69.6", finding("t1", { confidence: 69.6 }), "Low OCR confidence · 70%", true],
    ["text at 70", finding("t2", { confidence: 70 }), "OCR 70%", false],
    [
      "code",
      finding("c", { categories: ["visual_code"], confidence: 100, source: ["barcode"] }),
      "Code decoder 100%",
      false,
    ],
    [
      "merged code",
      finding("m", { categories: ["api_key", "visual_code"], source: ["ocr_rules", "barcode"] }),
      "OCR 91%",
      false,
    ],
    [
      "face at 62",
      finding("f", { categories: ["face"], risk: "low", confidence: 62, source: ["computer_vision"] }),
      "Low vision-model confidence · 62%",
      true,
    ],
  ])("confidence of a %s", (_name, target, text, low) => {
    render_panel({ detections: [target] });
    const flag = within(card(target.text)).getByText(text);
    expect(flag.classList.contains("ocr-confidence-low")).toBe(low);
    if (low)
      expect(flag).toHaveAccessibleName(
        `${text.split(" · ")[0]}: ${text.split(" · ")[1].replace("%", "")} percent; verify the finding and box`,
      );
  });

  it("a merged code card lists both categories and both sources; its select shows the first", () => {
    const merged = finding("m", { categories: ["api_key", "visual_code"], source: ["ocr_rules", "barcode"] });
    const { onChangeCategory } = render_panel({ detections: [merged] });
    const scope = within(card(merged.text));
    expect(scope.getByText("API key or token · QR code or barcode")).toBeInTheDocument();
    expect(scope.getByText("OCR rules · Local code scan")).toBeInTheDocument();
    const select = scope.getByLabelText("Category") as HTMLSelectElement;
    expect(select.selectedOptions[0].textContent).toBe("API key or token");
    expect(select.options).toHaveLength(14);
    fireEvent.change(select, { target: { value: "email" } });
    expect(onChangeCategory).toHaveBeenCalledWith("m", "email");
  });

  it("shows rounded coordinates and passes box edits on unrounded and unclamped", () => {
    const target = finding("b");
    const { onAdjustBox } = render_panel({ detections: [target] });
    const scope = within(card(target.text));
    expect(scope.getByText("x 10, y 21, w 100, h 12")).toBeInTheDocument();
    const x = scope.getByLabelText("x") as HTMLInputElement;
    expect(x.value).toBe("10");
    expect(x).toHaveAttribute("min", "0");
    expect(x).toHaveAttribute("step", "1");

    fireEvent.change(x, { target: { value: "12.6" } });
    expect(onAdjustBox).toHaveBeenLastCalledWith("b", { x: 12.6, y: 20.5, width: 100, height: 12.49 });
    fireEvent.change(scope.getByLabelText("height"), { target: { value: "" } });
    expect(onAdjustBox).toHaveBeenLastCalledWith("b", { x: 10.4, y: 20.5, width: 100, height: 0 });
    fireEvent.change(scope.getByLabelText("width"), { target: { value: "-7" } });
    expect(onAdjustBox).toHaveBeenLastCalledWith("b", { x: 10.4, y: 20.5, width: -7, height: 12.49 });
  });

  it("a box edit re-renders the field rounded", () => {
    const target = finding("b");
    const { rerender } = render_panel({ detections: [target] });
    rerender(
      <ReviewPanel
        detections={[{ ...target, box: { ...target.box, x: 12.6 } }]}
        reviewStates={{}}
        onReview={vi.fn()}
        onAdjustBox={vi.fn()}
      />,
    );
    expect((within(card(target.text)).getByLabelText("x") as HTMLInputElement).value).toBe("13");
  });

  it.each([
    [undefined, false, ["Mark for redaction", "redact"], null],
    ["redact", true, ["Undo", null], "Automatically redacted · review the mask"],
    ["redact", false, ["Undo", null], "Marked for redaction"],
    ["dismiss", false, ["Undo", null], "Marked as not sensitive"],
    ["removed", false, ["Add mask", "redact"], "Auto-redaction removed · manually reviewed"],
  ] as const)("decision %s (automatic %s)", (decision, automatic, [button, sent], status) => {
    const target = finding("d");
    const { onReview } = render_panel({
      detections: [target],
      reviewStates: decision ? { d: decision } : {},
      automaticDetectionIds: new Set(automatic ? ["d"] : []),
    });
    const scope = within(card(target.text));
    if (status) expect(scope.getByText(status)).toBeInTheDocument();
    if (decision) expect(card(target.text)).toHaveClass(`review-${decision}`);
    fireEvent.click(scope.getByRole("button", { name: button }));
    expect(onReview).toHaveBeenCalledWith("d", sent);
  });

  it("Not sensitive and Locate on image report the finding", () => {
    const target = finding("n");
    const { onReview, onLocate } = render_panel({ detections: [target] });
    fireEvent.click(screen.getByRole("button", { name: "Not sensitive" }));
    fireEvent.click(screen.getByRole("button", { name: "Locate on image" }));
    expect(onReview).toHaveBeenCalledWith("n", "dismiss");
    expect(onLocate).toHaveBeenCalledWith("n");
  });

  it("the auto-redact switch reports off and on and changes nothing itself", () => {
    const { onAutoRedactChange, rerender } = render_panel({ autoRedactEnabled: true });
    const box = () => screen.getByRole("checkbox", { name: /Auto-redact high-confidence secrets/ });
    fireEvent.click(box());
    expect(box()).toBeChecked();
    rerender(
      <ReviewPanel
        detections={[]}
        reviewStates={{}}
        onReview={vi.fn()}
        autoRedactEnabled={false}
        onAutoRedactChange={onAutoRedactChange}
      />,
    );
    expect(box()).not.toBeChecked();
    fireEvent.click(box());
    expect(onAutoRedactChange.mock.calls).toEqual([[false], [true]]);
  });
});
