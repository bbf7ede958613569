import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { OcrResult } from "../detection/findings";
import type { ScanStages } from "../detection/scan/local_scan";
import { accepted_probe } from "../testing/accepted_probe";
import { WorkspaceProvider } from "./workspace_context";
import { usePendingAutoScan, WorkspaceScanControls } from "./workspace_scan";
import { create_workspace_store, type WorkspaceStore } from "./workspace_state";

const OCR: OcrResult = { text: "", lines: [], words: [] };

function setup(accessRequired = false) {
  const store = create_workspace_store({
    maxFileSizeMb: () => 20,
    probeImage: accepted_probe(100, 80),
    createObjectUrl: () => "blob:shot",
    revokeObjectUrl: () => undefined,
  });
  const started: string[] = [];
  const engineCalls: string[] = [];
  const finishers: Array<(result: OcrResult) => void> = [];
  const stages: ScanStages = {
    recognize: (image, _progress, signal) =>
      new Promise((resolve, reject) => {
        started.push((image.file as File).name);
        finishers.push(resolve);
        signal.addEventListener("abort", () => reject(new Error("OCR cancelled.")));
      }),
    scanCodes: async () => [],
    scanFaces: async () => [],
    prepare: (image) => engineCalls.push(`prepare ${(image.file as File).name}`),
    release: () => engineCalls.push("release"),
  };
  function Page({ gate }: { gate: boolean }) {
    usePendingAutoScan(store, gate, null, stages);
    return (
      <WorkspaceProvider store={store}>
        <WorkspaceScanControls clientConfig={{ features: { face_detection: false } }} stages={stages} />
      </WorkspaceProvider>
    );
  }
  const view = render(<Page gate={accessRequired} />);
  return {
    store,
    started,
    engineCalls,
    finishers,
    stages,
    rerender: (gate: boolean) => view.rerender(<Page gate={gate} />),
  };
}

const shot = (name: string) => new File(["png"], name, { type: "image/png" });

async function add(store: WorkspaceStore, name: string, autoScan: boolean) {
  await act(async () => {
    await store.add_screenshot(shot(name), { autoScan });
  });
}

describe("scan in the workspace", () => {
  it("scans a captured region at once and waits for the click with an opened file", async () => {
    const { store, started } = setup();
    await add(store, "opened.png", false);
    expect(started).toEqual([]);
    expect(screen.getByRole("button", { name: "Find text" })).toBeEnabled();
    await add(store, "capture.png", true);
    expect(started).toEqual(["capture.png"]);
    expect(store.get().pendingAutoScanFile).toBeNull();
    expect(screen.getByRole("button", { name: "Reading text…" })).toBeDisabled();
  });

  it("prepares the engines for each opened image and lets them go once the image is removed", async () => {
    const { store, engineCalls } = setup();
    await add(store, "first.png", false);
    await add(store, "second.png", false);
    act(() => store.remove_screenshot());
    expect(engineCalls).toEqual(["release", "prepare first.png", "prepare second.png", "release"]);
  });

  it("holds an automatic scan while the gate is up", async () => {
    const { store, started, rerender } = setup(true);
    await add(store, "capture.png", true);
    expect(started).toEqual([]);
    await act(async () => rerender(false));
    expect(started).toEqual(["capture.png"]);
  });

  it("drops the review decisions with the new OCR result and ends with the summary", async () => {
    const { store, finishers } = setup();
    await add(store, "shot.png", false);
    act(() => store.update({ reviewStates: { "0-1-2": "dismiss" }, redactions: [{ id: "m" } as never] }));
    await userEvent.click(screen.getByRole("button", { name: "Find text" }));
    await act(async () => finishers[0](OCR));
    expect(store.get()).toMatchObject({
      ocrStatus: "done",
      ocrResult: OCR,
      reviewStates: {},
      redactions: [{ id: "m" }],
    });
    expect(screen.getByText("Local image scan complete: no candidate regions found.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Run OCR again" })).toBeEnabled();
  });

  it("cancel returns to Find text; a new image makes the running scan stale", async () => {
    const { store, finishers } = setup();
    await add(store, "first.png", true);
    await userEvent.click(screen.getByRole("button", { name: "Cancel scan" }));
    expect(store.get()).toMatchObject({ ocrStatus: "idle", imageScanMessage: "", ocrError: "", scanAbort: null });
    expect(screen.getByRole("button", { name: "Find text" })).toBeEnabled();

    await userEvent.click(screen.getByRole("button", { name: "Find text" }));
    const running = store.get().scanAbort!;
    await add(store, "second.png", false);
    expect(running.signal.aborted).toBe(true);
    await act(async () => finishers[1](OCR));
    expect(store.get()).toMatchObject({ ocrStatus: "idle", ocrResult: null, imageScanMessage: "" });
  });
});
