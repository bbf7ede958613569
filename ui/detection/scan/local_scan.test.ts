import { describe, expect, it } from "vitest";
import { decoded_image, type DecodedImage } from "../decoded_image";
import type { Finding, OcrResult } from "../findings";
import type { OcrProgress } from "../ocr/ocr_result";
import { cancel_local_scan, is_local_scan_finished, run_local_scan, type ScanFeatures, type ScanHost, type ScanStatePatch, type ScanStages } from "./local_scan";
import { image_scan_summary } from "./scan_summary";
import { fake_bitmap } from "../testing/fake_worker";
import { ocr_result } from "../testing/ocr_fixture";

const image_finding = (id: string, category: "visual_code" | "face", y: number): Finding => ({
  id,
  text: "",
  categories: [category],
  risk: "medium",
  reason: "",
  box: { x: 10, y, width: 40, height: 40 },
  confidence: 90,
  source: [category === "face" ? "computer_vision" : "barcode"],
});
const code = image_finding("visual-code-1-1-11", "visual_code", 300);
const face = (n: number) => image_finding(`face-${n}`, "face", 400 + n * 100);
const OCR: OcrResult = { text: "hello", lines: [], words: [] };

describe("image scan summary", () => {
  it.each([
    [[code], [], "Local image scan complete: 1 code region found."],
    [[code, face(1), face(2)], [], "Local image scan complete: 1 code region and 2 face-like regions found."],
    [[face(1)], [], "Local image scan complete: 1 face-like region found."],
    [[], [], "Local image scan complete: no candidate regions found."],
    [[], ["face scan unavailable"], "Local image scan partial: no candidate regions found; face scan unavailable. Review the screenshot manually."],
    [
      [],
      ["QR/barcode scan unavailable", "face scan unavailable"],
      "Local image scan partial: no candidate regions found; QR/barcode scan unavailable and face scan unavailable. Review the screenshot manually.",
    ],
  ])("%#: %s", (findings, failures, summary) => {
    expect(image_scan_summary(findings as Finding[], failures)).toBe(summary);
  });

  it("counts as finished only with the OCR done and a summary in", () => {
    expect(is_local_scan_finished("done", "Local image scan partial: x")).toBe(true);
    expect(is_local_scan_finished("done", "Scanning face-like regions locally…")).toBe(false);
    expect(is_local_scan_finished("error", "Local image scan complete: x")).toBe(false);
  });
});

/** A workspace stand-in that applies patches like the real state. */
function host(features?: ScanFeatures) {
  const state = {
    image: decoded_image(new File(["png"], "shot.png", { type: "image/png" }), fake_bitmap(4000, 4000)) as DecodedImage | null,
    runId: 0,
    abort: null as AbortController | null,
    ocrStatus: "idle" as ScanStatePatch["ocrStatus"],
    ocrProgress: { status: "", progress: 0 } as OcrProgress,
    ocrResult: null as OcrResult | null,
    ocrError: "",
    findings: [] as Finding[],
    imageScanMessage: "",
    reviewCleared: 0,
    messages: [] as string[],
  };
  const h: ScanHost = {
    image: () => state.image,
    ocrStatus: () => state.ocrStatus!,
    features: () => features,
    advanceRunId: () => ++state.runId,
    currentRunId: () => state.runId,
    abortController: () => state.abort,
    setAbortController: (c) => (state.abort = c),
    apply: (patch) => {
      const { clearReviewStates, ...rest } = patch;
      if (clearReviewStates) state.reviewCleared += 1;
      Object.assign(state, rest);
      if (patch.imageScanMessage !== undefined) state.messages.push(patch.imageScanMessage);
    },
  };
  return { h, state };
}

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

/** Stages that wait for the test; each call records its signal. */
function stages() {
  const calls = {
    ocr: [] as { done: Deferred<OcrResult>; progress: (p: OcrProgress) => void; signal: AbortSignal }[],
    codes: [] as { done: Deferred<Finding[]>; signal: AbortSignal }[],
    faces: [] as { done: Deferred<Finding[]>; progress: (t: string) => void; signal: AbortSignal }[],
  };
  const value: ScanStages = {
    recognize: (_, progress, signal) => {
      const done = deferred<OcrResult>();
      calls.ocr.push({ done, progress, signal });
      return done.promise;
    },
    scanCodes: (_, signal) => {
      const done = deferred<Finding[]>();
      calls.codes.push({ done, signal });
      return done.promise;
    },
    scanFaces: (_, progress, signal) => {
      const done = deferred<Finding[]>();
      calls.faces.push({ done, progress, signal });
      return done.promise;
    },
  };
  return { value, calls };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("local scan run", () => {
  it("chains OCR with its text rules, codes and faces, and ends with one merged list and the summary; review decisions are dropped with the new OCR result", async () => {
    const { h, state } = host();
    const { value, calls } = stages();
    state.findings = [face(9)];
    const run = run_local_scan(h, value);
    expect(state).toMatchObject({ ocrStatus: "processing", ocrProgress: { status: "Starting OCR", progress: 0 }, findings: [] });
    calls.ocr[0].progress({ status: "recognizing text", progress: 40 });
    expect(state.ocrProgress).toEqual({ status: "recognizing text", progress: 40 });
    const secret = ocr_result(["password: hunter2"]);
    calls.ocr[0].done.resolve(secret);
    await tick();
    expect(state).toMatchObject({ ocrStatus: "done", ocrResult: secret, reviewCleared: 1 });
    expect(state.findings.map((finding) => finding.categories)).toEqual([["password"]]);
    expect(state.imageScanMessage).toBe("Scanning screenshot for local QR codes, barcodes, and face-like regions…");
    expect(calls.faces).toHaveLength(0);
    calls.codes[0].done.resolve([code]);
    await tick();
    calls.faces[0].progress("Scanning visual regions locally (1/5)…");
    expect(state.imageScanMessage).toBe("Scanning visual regions locally (1/5)…");
    calls.faces[0].done.resolve([face(1), face(2)]);
    await run;
    expect(state.findings.map((finding) => finding.id)).toEqual([state.findings[0].id, code.id, face(1).id, face(2).id]);
    expect(state.findings[0].categories).toEqual(["password"]);
    expect(state.imageScanMessage).toBe("Local image scan complete: 1 code region and 2 face-like regions found.");
    expect(state.abort).toBeNull();
  });

  it("goes on after a failed image stage and ends partial", async () => {
    const { h, state } = host();
    const { value, calls } = stages();
    const run = run_local_scan(h, value);
    calls.ocr[0].done.resolve(OCR);
    await tick();
    calls.codes[0].done.reject(new Error("Local QR/barcode scanning failed. OCR findings are still available."));
    await tick();
    calls.faces[0].done.resolve([face(1)]);
    await run;
    expect(state.imageScanMessage).toBe(
      "Local image scan partial: 1 face-like region found; QR/barcode scan unavailable. Review the screenshot manually.",
    );
    expect(state.ocrStatus).toBe("done");
  });

  it("runs no image stage that is switched off", async () => {
    const { h, state } = host({ qr_barcode_scan: false, face_detection: false });
    const { value, calls } = stages();
    const run = run_local_scan(h, value);
    calls.ocr[0].done.resolve(OCR);
    await run;
    expect(calls.codes).toHaveLength(0);
    expect(calls.faces).toHaveLength(0);
    expect(state.imageScanMessage).toBe("Local image scan complete: no candidate regions found.");
  });

  it.each([
    [new Error("Error attempting to read image."), "Error attempting to read image."],
    ["plain text rejection", "OCR could not process this image. Please try again."],
    [new Error(""), "OCR could not process this image. Please try again."],
  ])("shows an OCR failure (%s)", async (failure, shown) => {
    const { h, state } = host();
    const { value, calls } = stages();
    const run = run_local_scan(h, value);
    calls.ocr[0].done.reject(failure);
    await run;
    expect(state).toMatchObject({ ocrStatus: "error", ocrError: shown, ocrResult: null });
  });

  it("ignores a second start while the OCR runs, and without an image", async () => {
    const { h, state } = host();
    const { value, calls } = stages();
    void run_local_scan(h, value);
    await run_local_scan(h, value);
    expect(calls.ocr).toHaveLength(1);
    state.image = null;
    state.ocrStatus = "idle";
    await run_local_scan(h, value);
    expect(calls.ocr).toHaveLength(1);
  });

  it("cancels during OCR: idle, empty status, no error, and nothing of the run is applied later", async () => {
    const { h, state } = host();
    const { value, calls } = stages();
    const run = run_local_scan(h, value);
    cancel_local_scan(h);
    expect(calls.ocr[0].signal.aborted).toBe(true);
    expect(state).toMatchObject({ ocrStatus: "idle", imageScanMessage: "", ocrProgress: { status: "", progress: 0 }, abort: null });
    calls.ocr[0].progress({ status: "recognizing text", progress: 90 });
    calls.ocr[0].done.reject(new Error("OCR cancelled."));
    await run;
    expect(state).toMatchObject({ ocrStatus: "idle", ocrError: "", ocrProgress: { status: "", progress: 0 } });
  });

  it("a new run during the previous run's face scan stops it and keeps its texts off the status line", async () => {
    const { h, state } = host();
    const { value, calls } = stages();
    const first = run_local_scan(h, value);
    calls.ocr[0].done.resolve(OCR);
    await tick();
    calls.codes[0].done.resolve([]);
    await tick();
    const second = run_local_scan(h, value);
    expect(calls.faces[0].signal.aborted).toBe(true);
    calls.faces[0].progress("Scanning visual regions locally (3/5)…");
    calls.faces[0].done.reject(new Error("Local face scan cancelled."));
    await first;
    expect(state.messages).not.toContain("Scanning visual regions locally (3/5)…");
    expect(state.ocrStatus).toBe("processing");
    calls.ocr[1].done.resolve(OCR);
    await tick();
    calls.codes[1].done.resolve([]);
    await tick();
    calls.faces[1].done.resolve([]);
    await second;
    expect(state.imageScanMessage).toBe("Local image scan complete: no candidate regions found.");
    expect(state.reviewCleared).toBe(2);
  });
});
