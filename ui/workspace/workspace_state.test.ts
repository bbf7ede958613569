import { describe, expect, it, vi } from "vitest";
import type { ProbeResult } from "./image_probe";
import { format_file_size, MAX_UPLOAD_BYTES } from "./intake_limits";
import { create_workspace_store, initial_workspace_state, type WorkspaceStore } from "./workspace_state";
import { accepted_probe } from "../testing/accepted_probe";

function file_of(size: number, type = "image/png", name = "shot.png"): File {
  return new File([new Uint8Array(size)], name, { type });
}

function make_store({ maxMb = 20, probe }: { maxMb?: number; probe?: (file: File) => Promise<ProbeResult> } = {}) {
  let limit = maxMb;
  const revoked: string[] = [];
  let serial = 0;
  const store = create_workspace_store({
    maxFileSizeMb: () => limit,
    probeImage: probe ?? accepted_probe(640, 480),
    createObjectUrl: () => `blob:${++serial}`,
    revokeObjectUrl: (url) => revoked.push(url),
  });
  return { store, revoked, setLimit: (mb: number) => (limit = mb) };
}

const TOO_LARGE_20 = "This image is larger than 20 MB. Choose a smaller screenshot.";
const WRONG_TYPE = "Choose a PNG, JPEG, or WebP image to get started.";

describe("format_file_size", () => {
  it.each([
    [0, "1 KB"],
    [500, "1 KB"],
    [1023, "1 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [1_572_864, "1.5 MB"],
    [MAX_UPLOAD_BYTES, "20.0 MB"],
  ])("%s bytes give %s", (bytes, text) => {
    expect(format_file_size(bytes)).toBe(text);
  });
});

describe("add_screenshot limits", () => {
  it.each([
    ["exactly 20 MiB PNG", 20, file_of(MAX_UPLOAD_BYTES), null],
    ["one byte more", 20, file_of(MAX_UPLOAD_BYTES + 1), TOO_LARGE_20],
    [
      "configured 5 MB refuses 6 MB",
      5,
      file_of(6 * 1_048_576),
      "This image is larger than 5 MB. Choose a smaller screenshot.",
    ],
    ["2 MB GIF", 20, file_of(2 * 1_048_576, "image/gif", "a.gif"), WRONG_TYPE],
    ["30 MB GIF gets the size message", 20, file_of(30 * 1_048_576, "image/gif", "a.gif"), TOO_LARGE_20],
    ["configured 30 MB still caps at 20 MiB", 30, file_of(MAX_UPLOAD_BYTES + 1), WRONG_TYPE],
    ["JPEG", 20, file_of(10, "image/jpeg", "a.jpg"), null],
    ["WebP", 20, file_of(10, "image/webp", "a.webp"), null],
    ["no type", 20, file_of(10, ""), WRONG_TYPE],
  ])("%s", async (_name, maxMb, file, refusal) => {
    const { store } = make_store({ maxMb });
    const outcome = await store.add_screenshot(file);
    if (refusal === null) {
      expect(outcome).toEqual({ status: "accepted" });
      expect(store.get().activeScreenshot?.file).toBe(file);
      expect(store.get().pageError).toBe("");
    } else {
      expect(outcome).toEqual({ status: "refused", message: refusal });
      expect(store.get().activeScreenshot).toBeNull();
      expect(store.get().pageError).toBe(refusal);
    }
  });

  it("reads the limit in force at the moment of the call", async () => {
    const { store, setLimit } = make_store();
    setLimit(5);
    expect(await store.add_screenshot(file_of(6 * 1_048_576))).toMatchObject({ status: "refused" });
  });

  it.each([
    ["unreadable", { ok: false, reason: "unreadable" } as ProbeResult, "This image is incomplete or cannot be read."],
    ["absurd dimensions", { ok: false, reason: "dimensions" } as ProbeResult, "The screenshot dimensions are invalid."],
  ])("a %s file is refused and the loaded image keeps its state", async (_name, failure, message) => {
    const accept = accepted_probe(10, 10);
    const answer: { next?: ProbeResult } = {};
    const { store } = make_store({ probe: async (file) => answer.next ?? accept(file) });
    const first = file_of(100);
    await store.add_screenshot(first);
    const masks = [{ id: "manual-1", source: "manual" as const, x: 1, y: 1, width: 2, height: 2 }];
    store.update({ redactions: masks, reviewStates: { a: "redact" } });
    const before = store.get();
    answer.next = failure;
    expect(await store.add_screenshot(file_of(100))).toEqual({ status: "refused", message });
    expect(store.get().activeScreenshot).toBe(before.activeScreenshot);
    expect(store.get().redactions).toBe(masks);
    expect(store.get().reviewStates).toEqual({ a: "redact" });
    expect(store.get().pageError).toBe(message);
  });
});

function bitmap_of(store: WorkspaceStore): ImageBitmap & { closed: boolean } {
  return store.get().activeScreenshot!.image.bitmap as ImageBitmap & { closed: boolean };
}

describe("add_screenshot and remove_screenshot", () => {
  it("replaces the image: aborts the scan, resets per-image state, releases the old URL and bitmap", async () => {
    const { store, revoked } = make_store();
    await store.add_screenshot(file_of(10));
    const old = bitmap_of(store);
    const abort = new AbortController();
    store.update({
      scanAbort: abort,
      ocrStatus: "processing",
      redactions: [{ id: "manual-1", source: "manual", x: 0, y: 0, width: 1, height: 1 }],
      beautifyOptions: { ...store.get().beautifyOptions, padding: 99 },
      exportMessage: "Flattened redacted PNG exported.",
      savedPath: "/home/a/shot-redacted.png",
      copyMessage: "Flattened redacted PNG copied to the clipboard.",
      beautifyExportMessage: "Beautified flattened PNG exported.",
      beautifyError: "Could not export the beautified PNG.",
      pageError: "old",
    });
    const runBefore = store.get().scanRunId;
    const capture = file_of(20);
    await store.add_screenshot(capture, { autoScan: true });
    const state = store.get();
    expect(abort.signal.aborted).toBe(true);
    expect(revoked).toEqual(["blob:1"]);
    expect(state.activeScreenshot).toMatchObject({ file: capture, previewUrl: "blob:2", image: { file: capture } });
    expect(old.closed).toBe(true);
    expect(bitmap_of(store).closed).toBe(false);
    expect(state.pendingAutoScanFile).toBe(capture);
    expect(state.scanRunId).toBe(runBefore + 1);
    expect(state.ocrStatus).toBe("idle");
    expect(state.redactions).toEqual([]);
    expect(state.beautifyOptions.padding).toBe(40);
    expect(state.imageSize).toEqual({ width: 640, height: 480 });
    expect(state).toMatchObject({
      exportMessage: "",
      savedPath: null,
      copyMessage: "",
      beautifyExportMessage: "",
      beautifyError: "",
      pageError: "",
    });
  });

  it("remove keeps the Beautify options and the pending auto-scan file", async () => {
    const { store, revoked } = make_store();
    const file = file_of(10);
    await store.add_screenshot(file, { autoScan: true });
    const bitmap = bitmap_of(store);
    store.update({ beautifyOptions: { ...store.get().beautifyOptions, padding: 12 }, pageError: "x" });
    store.remove_screenshot();
    expect(bitmap.closed).toBe(true);
    expect(store.get().activeScreenshot).toBeNull();
    expect(store.get().beautifyOptions.padding).toBe(12);
    expect(store.get().pendingAutoScanFile).toBe(file);
    expect(store.get().pageError).toBe("");
    expect(revoked).toEqual(["blob:1"]);
  });

  it("clear lets go of everything: image, masks, notices, and an intake still being checked", async () => {
    const gate: { open?: () => void } = {};
    const accept = accepted_probe(10, 10);
    let held = false;
    const { store, revoked } = make_store({
      probe: (file) => (held ? new Promise((done) => (gate.open = () => done(accept(file)))) : accept(file)),
    });
    await store.add_screenshot(file_of(10));
    const bitmap = bitmap_of(store);
    store.update({
      redactions: [{ id: "manual-1", source: "manual", x: 0, y: 0, width: 1, height: 1 }],
      reviewStates: { a: "redact" },
      exportMessage: "Flattened redacted PNG exported.",
      focusedDetectionId: "a",
    });
    held = true;
    const late = store.add_screenshot(file_of(20));
    const runBefore = store.get().scanRunId;
    store.clear();
    gate.open!();
    expect(await late).toEqual({ status: "ignored" });
    expect(bitmap.closed).toBe(true);
    expect(revoked).toEqual(["blob:1"]);
    expect(store.get()).toEqual({ ...initial_workspace_state(), scanRunId: runBefore + 1 });
  });

  it("an intake begun before a clear adds nothing afterwards; one begun after it adds as usual", async () => {
    const { store } = make_store();
    const before = store.begin_intake();
    store.clear();
    const after = store.begin_intake();
    expect(before.current()).toBe(false);
    expect(await before.add_screenshot(file_of(10))).toEqual({ status: "ignored" });
    expect(store.get().activeScreenshot).toBeNull();
    store.remove_screenshot();
    expect(after.current()).toBe(true);
    expect(await after.add_screenshot(file_of(10))).toEqual({ status: "accepted" });
  });

  it("the last intake wins when an earlier one is still being checked; the loser's bitmap is released", async () => {
    const gates: Array<() => void> = [];
    const results: ProbeResult[] = [];
    const probe = (file: Blob) =>
      new Promise<ProbeResult>((done) =>
        gates.push(async () => {
          const result = await accepted_probe(1, 1)(file);
          results.push(result);
          done(result);
        }),
      );
    const { store } = make_store({ probe });
    const first = store.add_screenshot(file_of(1, "image/png", "first.png"));
    const second = store.add_screenshot(file_of(1, "image/png", "second.png"));
    gates[1]();
    gates[0]();
    expect(await second).toEqual({ status: "accepted" });
    expect(await first).toEqual({ status: "ignored" });
    expect(store.get().activeScreenshot?.file.name).toBe("second.png");
    expect(
      results.map((result) => result.ok && (result.image.bitmap as ImageBitmap & { closed: boolean }).closed),
    ).toEqual([false, true]);
  });

  it("notifies subscribers and does nothing without a file", async () => {
    const { store } = make_store();
    const listener = vi.fn();
    store.subscribe(listener);
    expect(await store.add_screenshot(undefined)).toEqual({ status: "ignored" });
    expect(listener).not.toHaveBeenCalled();
    await store.add_screenshot(file_of(1));
    expect(listener).toHaveBeenCalled();
  });
});
