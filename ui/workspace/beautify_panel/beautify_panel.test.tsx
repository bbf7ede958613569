import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { beautify_preset_copy } from "../beautify";
import { BeautifyPanel, beautify_review_message, type BeautifyPanelProps } from "./beautify_panel";

function render_panel(props: Partial<BeautifyPanelProps> = {}) {
  const handlers = {
    onConfirmNoRedactions: vi.fn(),
    onToggle: vi.fn(),
    onRegenerate: vi.fn(),
    onFinalPreviewReviewedChange: vi.fn(),
    onChange: vi.fn(),
    onExport: vi.fn(),
    onCopy: vi.fn(),
    onOpenSaved: vi.fn(),
    onRevealSaved: vi.fn(),
  };
  const all: BeautifyPanelProps = {
    reviewReady: true,
    reviewMessage: "",
    hasRedactions: true,
    noRedactionsConfirmed: false,
    enabled: true,
    finalPreviewReviewed: false,
    options: beautify_preset_copy("clean-light"),
    previewUrl: null,
    isBuilding: false,
    error: "",
    exportMessage: "",
    savedPath: null,
    ...handlers,
    ...props,
  };
  const view = render(<BeautifyPanel {...all} />);
  return {
    ...handlers,
    rerender: (more: Partial<BeautifyPanelProps>) => view.rerender(<BeautifyPanel {...all} {...more} />),
  };
}

const designShown = () => screen.queryByText(/Local design suggestion/) !== null;

describe("BeautifyPanel", () => {
  it("waits with the review message while the review is not ready", () => {
    render_panel({ reviewReady: false, reviewMessage: beautify_review_message(true, 1) });
    expect(screen.getByRole("status")).toHaveTextContent("1 finding still need review before beautifying.");
    expect(screen.queryByRole("button", { name: "Regenerate design" })).toBeNull();
    expect(designShown()).toBe(false);
  });

  it("asks for the no-redaction confirmation and keeps the design once a mask is drawn", () => {
    const { onConfirmNoRedactions, rerender } = render_panel({ hasRedactions: false });
    expect(
      screen.getByText("Confirm that no redactions are needed before preparing the final design."),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole("checkbox", { name: "I reviewed the screenshot and no redactions are needed." }));
    expect(onConfirmNoRedactions).toHaveBeenCalledWith(true);
    rerender({ hasRedactions: false, noRedactionsConfirmed: true });
    expect(designShown()).toBe(true);
    rerender({ hasRedactions: true, noRedactionsConfirmed: true });
    expect(screen.queryByText("I reviewed the screenshot and no redactions are needed.")).toBeNull();
    expect(designShown()).toBe(true);
  });

  it("switched off shows the notice, hides the design and Regenerate, keeps the confirmation box", () => {
    const { onToggle } = render_panel({ enabled: false, hasRedactions: false });
    expect(screen.getByText(/Automatic presentation is off/)).toBeInTheDocument();
    expect(screen.getByText("Auto Beautify: Off")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Regenerate design" })).toBeNull();
    expect(screen.getByText("I reviewed the screenshot and no redactions are needed.")).toBeInTheDocument();
    expect(designShown()).toBe(false);
    fireEvent.click(screen.getByRole("checkbox", { name: /Auto Beautify/ }));
    expect(onToggle).toHaveBeenCalledWith(true);
  });

  it("a preset replaces every option; ratio and alignment change one field", () => {
    const options = { ...beautify_preset_copy("clean-light"), aspect: "square" as const };
    const { onChange } = render_panel({ options });
    fireEvent.change(screen.getByLabelText("Preset"), { target: { value: "terminal-showcase" } });
    expect(onChange).toHaveBeenLastCalledWith(beautify_preset_copy("terminal-showcase"));
    fireEvent.change(screen.getByLabelText("Alignment"), { target: { value: "right" } });
    expect(onChange).toHaveBeenLastCalledWith({ ...options, alignment: "right" });
  });

  it("appearance controls open on request and set one field each", () => {
    const options = beautify_preset_copy("gradient-studio");
    const { onChange } = render_panel({ options });
    fireEvent.click(screen.getByRole("button", { name: "Customize appearance" }));
    expect(screen.getByRole("button", { name: "Hide appearance controls" })).toBeInTheDocument();
    expect(screen.getByLabelText("Gradient end")).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Padding 56px"), { target: { value: "60" } });
    expect(onChange).toHaveBeenLastCalledWith({ ...options, padding: 60 });
    fireEvent.click(screen.getByRole("checkbox", { name: /Transparent outer canvas/ }));
    expect(onChange).toHaveBeenLastCalledWith({ ...options, transparent: true });
  });

  it.each([
    [{ previewUrl: null, isBuilding: true, finalPreviewReviewed: true }, true],
    [{ previewUrl: "blob:b", isBuilding: false, finalPreviewReviewed: false }, true],
    [{ previewUrl: "blob:b", isBuilding: true, finalPreviewReviewed: true }, true],
    [{ previewUrl: "blob:b", isBuilding: false, finalPreviewReviewed: true }, false],
  ])("outputs %o disabled: %s", (state, disabled) => {
    render_panel(state);
    expect(screen.getByRole("button", { name: "Copy beautified PNG" })).toHaveProperty("disabled", disabled);
    expect(screen.getByRole("button", { name: "Export beautified PNG" })).toHaveProperty("disabled", disabled);
  });

  it("shows the error and the export status with the saved file's actions", () => {
    const { onOpenSaved } = render_panel({
      error: "Nope.",
      exportMessage: "Beautified flattened PNG exported.",
      savedPath: "/x.png",
    });
    expect(screen.getByRole("alert")).toHaveTextContent("Nope.");
    fireEvent.click(screen.getByRole("button", { name: "Open image" }));
    expect(onOpenSaved).toHaveBeenCalled();
  });
});

describe("beautify_review_message", () => {
  it.each([
    [false, 0, "Waiting for the local QR/barcode scan to finish."],
    [true, 1, "1 finding still need review before beautifying."],
    [true, 2, "2 findings still need review before beautifying."],
  ])("scan finished %s, %i open", (finished, count, text) => {
    expect(beautify_review_message(finished, count)).toBe(text);
  });
});
