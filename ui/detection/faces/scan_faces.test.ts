import { describe, expect, it, vi } from "vitest";
import { decoded_image } from "../decoded_image";
import { FakeWorker, fake_bitmap, fake_pixels } from "../testing/fake_worker";
import type { FaceScanMessage, FaceScanRequest } from "./face_scan_protocol";
import { scan_faces, type FaceScanEnvironment } from "./scan_faces";

const bitmap = fake_bitmap(4000, 2250);
const image = decoded_image(new Blob(["png"]), bitmap);

function environment(worker: FakeWorker, overrides: Partial<FaceScanEnvironment> = {}) {
  const env: FaceScanEnvironment = {
    readPixels: (_, size) => fake_pixels(size.width, size.height),
    startWorker: () => worker.asWorker(),
    hasOffscreenCanvas: true,
    runOnPage: vi.fn(async () => undefined),
    ...overrides,
  };
  return { env };
}

const started = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("face scan on the page", () => {
  it("relays progress and converts the worker's faces to findings in source pixels", async () => {
    const worker = new FakeWorker();
    const { env } = environment(worker);
    const progress: string[] = [];
    const scan = scan_faces(image, (text) => progress.push(text), undefined, env);
    await started();
    expect(worker.posted[0]).toMatchObject({ width: 1600, height: 900 });
    worker.reply({ type: "progress", progress: "Loading the bundled local face model…" });
    worker.reply({ type: "progress" });
    worker.reply({ type: "done", faces: [{ x: 400, y: 200, width: 80, height: 60, score: 0.7 }] });
    worker.reply({ type: "progress", progress: "late" });
    const findings = await scan;
    expect(findings.map((f) => [f.id, f.box])).toEqual([["face-980-485-0", { x: 980, y: 485, width: 240, height: 180 }]]);
    expect(progress).toEqual(["Loading the bundled local face model…", "Scanning face-like regions locally…"]);
    expect(worker.terminated).toBe(true);
    expect(bitmap.closed).toBe(false);
  });

  it.each([
    ["an error with text", (w: FakeWorker) => w.reply({ type: "error", error: "The bundled local face model could not run. Continue with OCR findings and manual review." }), "The bundled local face model could not run. Continue with OCR findings and manual review."],
    ["an error without text", (w: FakeWorker) => w.reply({ type: "error", error: "" }), "Local face scanning failed."],
    ["the worker's error event", (w: FakeWorker) => w.fail(), "Local face scan failed. The rest of Snapveil remains available."],
  ])("fails on %s and terminates the worker", async (_, act, message) => {
    const worker = new FakeWorker();
    const scan = scan_faces(image, undefined, undefined, environment(worker).env);
    await started();
    act(worker);
    await expect(scan).rejects.toThrow(message);
    expect(worker.terminated).toBe(true);
  });

  it("fails at once when aborted while the model loads; no progress arrives after it", async () => {
    const worker = new FakeWorker();
    const controller = new AbortController();
    const progress: string[] = [];
    const scan = scan_faces(image, (text) => progress.push(text), controller.signal, environment(worker).env);
    await started();
    controller.abort();
    worker.reply({ type: "progress", progress: "Scanning visual regions locally (1/5)…" });
    await expect(scan).rejects.toThrow("Local face scan cancelled.");
    expect(progress).toEqual([]);
    expect(worker.terminated).toBe(true);
  });

  it.each([
    ["no workers", { startWorker: undefined }, "Local face scanning is not supported in this environment. OCR, rules, and manual review remain available."],
    ["no offscreen canvases", { hasOffscreenCanvas: false }, "Local face scanning is not supported in this environment. OCR, rules, and manual review remain available."],
    ["no 2-D context", { readPixels: () => undefined }, "Could not prepare a local preview for face scanning."],
  ])("fails with %s", async (_, override, message) => {
    await expect(scan_faces(image, undefined, undefined, environment(new FakeWorker(), override).env)).rejects.toThrow(message);
  });

  it("runs the detector on the page thread when the worker has no WebGL context, until cancelled", async () => {
    const worker = new FakeWorker();
    let pagePost!: (message: FaceScanMessage) => void;
    let pageCancelled!: () => boolean;
    let pageRequest!: FaceScanRequest;
    const runOnPage = vi.fn(async (request: FaceScanRequest, post: (m: FaceScanMessage) => void, isCancelled: () => boolean) => {
      pageRequest = request;
      pagePost = post;
      pageCancelled = isCancelled;
    });
    const controller = new AbortController();
    const progress: string[] = [];
    const scan = scan_faces(image, (t) => progress.push(t), controller.signal, environment(worker, { runOnPage }).env);
    await started();
    worker.reply({ type: "no-graphics-context" });
    expect(worker.terminated).toBe(true);
    expect(pageRequest).toMatchObject({ width: 1600, height: 900 });
    expect(pageRequest.rgba.byteLength).toBe(1600 * 900 * 4);
    pagePost({ type: "progress", progress: "Scanning visual regions locally (1/5)…" });
    expect(pageCancelled()).toBe(false);
    controller.abort();
    expect(pageCancelled()).toBe(true);
    await expect(scan).rejects.toThrow("Local face scan cancelled.");
    expect(progress).toEqual(["Scanning visual regions locally (1/5)…"]);
  });
});
