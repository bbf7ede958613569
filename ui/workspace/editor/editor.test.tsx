import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { RedactionRect } from "../redaction";
import { WorkspaceProvider, use_workspace } from "../workspace_context";
import { create_workspace_store, type WorkspaceStore } from "../workspace_state";
import { manual_drawing_handlers } from "./manual_drawing";
import { RedactionEditor, type RedactionEditorProps } from "./redaction_editor";
import { RedactionLayer } from "./redaction_layer";
import { accepted_probe } from "../../testing/accepted_probe";

// The image is 800 x 600 shown at half size (400 x 300 at 100, 50): one client pixel is two image pixels.
const DISPLAYED = { left: 100, top: 50, width: 400, height: 300 };

beforeAll(() => {
  HTMLElement.prototype.setPointerCapture = () => undefined;
});

function Stage({ store }: { store: WorkspaceStore }) {
  const state = use_workspace();
  const [handlers] = useState(() => manual_drawing_handlers(store));
  return (
    <div
      data-testid="stage"
      ref={(el) => {
        if (el) el.getBoundingClientRect = () => ({ ...DISPLAYED, x: 100, y: 50, right: 500, bottom: 350 }) as DOMRect;
      }}
      {...handlers}
    >
      <RedactionLayer redactions={state.redactions} draft={state.draft} imageWidth={800} imageHeight={600} />
    </div>
  );
}

async function renderStage(imageWidth = 800) {
  const store = create_workspace_store({
    maxFileSizeMb: () => 20,
    probeImage: accepted_probe(800, 600),
    createObjectUrl: () => "blob:image",
    revokeObjectUrl: () => undefined,
  });
  await store.add_screenshot(new File(["x"], "a.png", { type: "image/png" }));
  store.update({ drawMode: true, imageSize: { width: imageWidth, height: 600 }, editorError: "old error" });
  render(
    <WorkspaceProvider store={store}>
      <Stage store={store} />
    </WorkspaceProvider>,
  );
  return store;
}

/** Client position of an image point. */
const at = (x: number, y: number) => ({ clientX: DISPLAYED.left + x / 2, clientY: DISPLAYED.top + y / 2, pointerId: 1 });

function drag(from: [number, number], to: [number, number], end: "pointerUp" | "pointerCancel" = "pointerUp") {
  const stage = screen.getByTestId("stage");
  fireEvent.pointerDown(stage, at(...from));
  fireEvent.pointerMove(stage, at(...to));
  fireEvent[end](stage, at(...to));
}

describe("manual drawing", () => {
  it("a click without movement makes an empty draft and keeps nothing", async () => {
    const store = await renderStage();
    const stage = screen.getByTestId("stage");
    fireEvent.pointerDown(stage, at(100, 100));
    expect(store.get().draft).toMatchObject({ id: "draft", width: 0, height: 0 });
    expect(screen.getByRole("img", { name: "0 opaque redaction rectangles" })).toBeInTheDocument();
    expect(stage.querySelector("rect")).toBeNull();
    fireEvent.pointerUp(stage, at(100, 100));
    expect(store.get().redactions).toEqual([]);
    expect(store.get().draft).toBeNull();
    expect(screen.queryByRole("img")).toBeNull();
  });

  it.each([
    ["1.5 x 40 is dropped", [100, 100], [101.5, 140], "pointerUp", null],
    ["2 x 2 is kept", [100, 100], [102, 102], "pointerUp", { x: 100, y: 100, width: 2, height: 2 }],
    ["a drag up and left is normalised", [300, 200], [100.5, 150], "pointerUp", { x: 100.5, y: 150, width: 199.5, height: 50 }],
    ["pointer cancel keeps the rectangle", [100, 100], [200, 160], "pointerCancel", { x: 100, y: 100, width: 100, height: 60 }],
    ["a drag past the border ends at the border", [700, 500], [1000, 900], "pointerUp", { x: 700, y: 500, width: 100, height: 100 }],
  ] as const)("%s", async (_name, from, to, end, expected) => {
    const store = await renderStage();
    drag([...from], [...to], end);
    const { redactions, draft, editorError } = store.get();
    if (expected === null) {
      expect(redactions).toEqual([]);
      expect(editorError).toBe("old error");
    } else {
      expect(redactions).toHaveLength(1);
      expect(redactions[0]).toMatchObject({ source: "manual", ...expected });
      expect(redactions[0].id).toMatch(/^manual-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      expect(editorError).toBe("");
    }
    expect(draft).toBeNull();
  });

  it("shows the draft while dragging", async () => {
    await renderStage();
    const stage = screen.getByTestId("stage");
    fireEvent.pointerDown(stage, at(10, 10));
    fireEvent.pointerMove(stage, at(30.5, 20));
    const draft = stage.querySelector("rect.draft")!;
    expect([draft.getAttribute("x"), draft.getAttribute("width"), draft.getAttribute("height")]).toEqual(["10", "20.5", "10"]);
  });

  it("does nothing before the image size is known", async () => {
    const store = await renderStage(0);
    drag([10, 10], [200, 200]);
    expect(store.get().redactions).toEqual([]);
    expect(store.get().draft).toBeNull();
  });

  it("a new image ends the drag in progress", async () => {
    const store = await renderStage();
    const stage = screen.getByTestId("stage");
    fireEvent.pointerDown(stage, at(10, 10));
    await act(() => store.add_screenshot(new File(["y"], "b.png", { type: "image/png" })));
    act(() => store.update({ drawMode: true }));
    fireEvent.pointerUp(stage, at(300, 300));
    expect(store.get().redactions).toEqual([]);
  });
});

describe("RedactionLayer", () => {
  it("draws clamped whole pixels, skips masks wholly outside and counts only stored masks", () => {
    const masks: RedactionRect[] = [
      { id: "manual-a", source: "manual", x: 10.4, y: 20.6, width: 5.2, height: 3.1 },
      { id: "manual-b", source: "manual", x: 790, y: -5, width: 50, height: 10 },
      { id: "detection-c", source: "detection", detectionId: "c", automatic: false, x: 900, y: 0, width: 0, height: 10 },
    ];
    const { container } = render(<RedactionLayer redactions={masks} draft={null} imageWidth={800} imageHeight={600} />);
    expect(screen.getByRole("img", { name: "3 opaque redaction rectangles" })).toBeInTheDocument();
    const rects = [...container.querySelectorAll("rect")].map((r) =>
      ["x", "y", "width", "height"].map((a) => Number(r.getAttribute(a))),
    );
    expect(rects).toEqual([
      [10, 20, 6, 4],
      [790, 0, 10, 5],
    ]);
  });
});

function renderEditor(props: Partial<RedactionEditorProps> = {}) {
  const handlers = {
    onToggleDraw: vi.fn(),
    onRemove: vi.fn(),
    onClear: vi.fn(),
    onDownload: vi.fn(),
    onCopy: vi.fn(),
    onOpenSaved: vi.fn(),
    onRevealSaved: vi.fn(),
    onPreviewReviewedChange: vi.fn(),
  };
  render(
    <RedactionEditor
      redactions={[]}
      drawMode={false}
      previewUrl={null}
      isBuildingPreview={false}
      error=""
      exportMessage=""
      savedPath={null}
      previewReviewed={false}
      {...handlers}
      {...props}
    />,
  );
  return handlers;
}

const MASKS: RedactionRect[] = [
  { id: "detection-a", source: "detection", detectionId: "a", automatic: true, x: 1.4, y: 2.5, width: 30, height: 10 },
  { id: "detection-b", source: "detection", detectionId: "b", automatic: false, x: 5, y: 5, width: 5, height: 5 },
  { id: "manual-c", source: "manual", x: -10, y: 900, width: 12.5, height: 3 },
];

describe("RedactionEditor", () => {
  it("an empty list shows the heading and the toolbar only", () => {
    const { onToggleDraw } = renderEditor();
    expect(screen.getByText("0 rectangles")).toBeInTheDocument();
    expect(screen.queryByText(/Clear all/)).toBeNull();
    expect(screen.queryByText("Flattened redacted preview")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Draw redaction" }));
    expect(onToggleDraw).toHaveBeenCalled();
  });

  it("lists masks numbered by position with their stored, rounded geometry", () => {
    const { onRemove, onClear } = renderEditor({ redactions: MASKS, drawMode: true });
    expect(screen.getByText("3 rectangles")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Drawing enabled" })).toHaveClass("is-active");
    expect(screen.getByText("Drag over the screenshot to add an opaque rectangle.")).toBeInTheDocument();
    const rows = within(screen.getByRole("list", { name: "Redaction rectangles" })).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "Automatically redacted findingx 1, y 3, w 30, h 10",
      "Reviewed detected findingx 5, y 5, w 5, h 5",
      "Manual rectangle 3x -10, y 900, w 13, h 3",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Remove manual redaction 3" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove detected redaction 1" }));
    expect(onRemove.mock.calls).toEqual([["manual-c"], ["detection-a"]]);
    fireEvent.click(screen.getByRole("button", { name: "Clear all" }));
    expect(onClear).toHaveBeenCalled();
  });

  it("counts one mask in the singular", () => {
    renderEditor({ redactions: MASKS.slice(2) });
    expect(screen.getByText("1 rectangle")).toBeInTheDocument();
  });

  it.each([
    ["no preview yet, building", { previewUrl: null, isBuildingPreview: true, previewReviewed: false }, "Preparing redacted preview…", true],
    ["no preview, not building", { previewUrl: null, isBuildingPreview: false, previewReviewed: false }, "Preview unavailable", true],
    ["preview not reviewed", { previewUrl: "blob:p", isBuildingPreview: false, previewReviewed: false }, null, true],
    ["preview reviewed", { previewUrl: "blob:p", isBuildingPreview: false, previewReviewed: true }, null, false],
  ])("outputs with %s", (_name, state, placeholder, disabled) => {
    const { onPreviewReviewedChange } = renderEditor({ redactions: MASKS, ...state });
    expect(screen.getByRole("button", { name: "Copy PNG" })).toHaveProperty("disabled", disabled);
    expect(screen.getByRole("button", { name: "Download PNG" })).toHaveProperty("disabled", disabled);
    if (placeholder) {
      expect(screen.getByText(placeholder)).toBeInTheDocument();
      expect(screen.queryByRole("checkbox")).toBeNull();
    } else {
      expect(screen.getByAltText("Flattened image preview with redaction pixels applied")).toHaveAttribute("src", "blob:p");
      fireEvent.click(screen.getByRole("checkbox", { name: "I reviewed this flattened redacted preview." }));
      expect(onPreviewReviewedChange).toHaveBeenCalledWith(!state.previewReviewed);
    }
  });

  it("shows the error and the export status with the saved-file actions only when a path is known", () => {
    const { onOpenSaved, onRevealSaved } = renderEditor({ error: "Boom.", exportMessage: "Exported.", savedPath: "/tmp/a.png" });
    expect(screen.getByRole("alert")).toHaveTextContent("Boom.");
    fireEvent.click(screen.getByRole("button", { name: "Open image" }));
    fireEvent.click(screen.getByRole("button", { name: "Show in folder" }));
    expect(onOpenSaved).toHaveBeenCalled();
    expect(onRevealSaved).toHaveBeenCalled();
  });

  it("without a saved path the status has no actions", () => {
    renderEditor({ exportMessage: "Exported." });
    expect(screen.getByRole("status")).toHaveTextContent("Exported.");
    expect(screen.queryByRole("button", { name: "Open image" })).toBeNull();
  });
});
