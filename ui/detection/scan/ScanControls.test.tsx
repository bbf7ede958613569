import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ScanControls } from "./ScanControls";

const base = { ocrProgress: { status: "", progress: 0 }, ocrError: "", imageScanMessage: "" };

describe("scan controls", () => {
  it.each([
    ["idle", "Ready to scan", "Find text", false],
    ["error", "Ready to scan", "Find text", false],
    ["processing", "Reading screenshot text", "Reading text…", true],
    ["done", "OCR finished", "Run OCR again", false],
  ] as const)("%s shows %s with %s", (ocrStatus, title, label, disabled) => {
    render(<ScanControls {...base} ocrStatus={ocrStatus} onScan={() => undefined} onCancel={() => undefined} />);
    expect(screen.getByText(title)).toBeInTheDocument();
    const button = screen.getByRole("button", { name: label });
    expect(button.hasAttribute("disabled")).toBe(disabled);
  });

  it("shows progress with a cancel while processing, the error and the status line", async () => {
    const onCancel = vi.fn();
    render(
      <ScanControls
        ocrStatus="processing"
        ocrProgress={{ status: "", progress: 12 }}
        ocrError="Error attempting to read image."
        imageScanMessage="Local image scan complete: no candidate regions found."
        onScan={() => undefined}
        onCancel={onCancel}
      />,
    );
    expect(screen.getByText("Preparing OCR")).toBeInTheDocument();
    expect(screen.getByText("12%")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("OCR failed: Error attempting to read image.");
    expect(screen.getByText("Local image scan complete: no candidate regions found.")).toHaveClass(
      "integration-message",
    );
    await userEvent.click(screen.getByRole("button", { name: "Cancel scan" }));
    expect(onCancel).toHaveBeenCalled();
  });
});
