import { describe, expect, it, vi } from "vitest";
import type { FaceScanMessage } from "./face_scan_protocol";
import { handle_face_scan_request, type DetectorDetection, type FaceRunnerDeps } from "./handle_face_scan_request";
import { wait_for } from "../../testing/wait_for";

// jsdom has no ImageData; the runner only hands it to the canvas.
vi.stubGlobal(
  "ImageData",
  class {
    constructor(
      readonly data: Uint8ClampedArray,
      readonly width: number,
      readonly height: number,
    ) {}
  },
);

const FAILED = "The bundled local face model could not run. Continue with OCR findings and manual review.";

/** Canvases of jsdom have no 2-D context; these record what is drawn. */
function fake_canvas(width: number, height: number, withContext = true) {
  const canvas = {
    width,
    height,
    drawn: [] as number[][],
    getContext: () =>
      withContext
        ? { putImageData: () => undefined, drawImage: (_: unknown, ...args: number[]) => canvas.drawn.push(args) }
        : null,
  };
  return canvas;
}

function deps(detections: (pass: number) => DetectorDetection[], overrides: Partial<FaceRunnerDeps> = {}) {
  let pass = 0;
  const detector = { detect: vi.fn(() => ({ detections: detections(pass++) })), close: vi.fn() };
  let timer: (() => void) | undefined;
  const value: FaceRunnerDeps = {
    createDetector: async () => detector,
    createCanvas: (w, h) => fake_canvas(w, h) as unknown as OffscreenCanvas,
    loadLimitMs: 1000,
    setTimer: (callback) => {
      timer = callback;
      return () => (timer = undefined);
    },
    ...overrides,
  };
  return { value, detector, fireTimer: () => timer?.() };
}

const request = { rgba: new ArrayBuffer(100 * 50 * 4), width: 100, height: 50 };
const detection = (originX: number, originY: number, score: number): DetectorDetection => ({
  boundingBox: { originX, originY, width: 20, height: 20 },
  categories: [{ score }],
});

describe("face runner", () => {
  it("scans the whole image and four tiles, moves tile boxes into image pixels and merges duplicates", async () => {
    const messages: FaceScanMessage[] = [];
    const canvases: ReturnType<typeof fake_canvas>[] = [];
    const { value, detector } = deps(
      (pass) =>
        pass === 0 ? [detection(33, 11, 0.6), detection(60, 5, 0.5)] : pass === 4 ? [detection(0, 0, 0.9)] : [],
      {
        createCanvas: (w, h) => {
          const canvas = fake_canvas(w, h);
          canvases.push(canvas);
          return canvas as unknown as OffscreenCanvas;
        },
      },
    );
    await handle_face_scan_request(request, (m) => messages.push(m), value);
    // Every pass reaches the detector at the tiles' size, 66 x 33: the whole image scaled down.
    expect(canvases.slice(1).map((c) => [c.width, c.height, ...c.drawn[0]])).toEqual([
      [66, 33, 0, 0, 100, 50, 0, 0, 66, 33],
      [66, 33, 0, 0, 66, 33, 0, 0, 66, 33],
      [66, 33, 34, 0, 66, 33, 0, 0, 66, 33],
      [66, 33, 0, 17, 66, 33, 0, 0, 66, 33],
      [66, 33, 34, 17, 66, 33, 0, 0, 66, 33],
    ]);
    expect(messages.map((m) => (m.type === "progress" ? m.progress : m.type))).toEqual([
      "Loading the bundled local face model…",
      "Scanning visual regions locally (1/5)…",
      "Scanning visual regions locally (2/5)…",
      "Scanning visual regions locally (3/5)…",
      "Scanning visual regions locally (4/5)…",
      "Scanning visual regions locally (5/5)…",
      "done",
    ]);
    expect(messages.at(-1)).toEqual({
      type: "done",
      faces: [
        // The whole-image box scaled back by 100/66 and 50/33.
        {
          x: expect.closeTo(50, 9),
          y: expect.closeTo(16.667, 3),
          width: expect.closeTo(30.303, 3),
          height: expect.closeTo(30.303, 3),
          score: 0.6,
        },
        // The bottom-right tile starts at (34, 17).
        { x: 34, y: 17, width: 20, height: 20, score: 0.9 },
      ],
    });
    expect(detector.close).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a runtime that cannot load", { createDetector: () => Promise.reject(new Error("404")) }],
    [
      "a full-image canvas without a 2-D context",
      { createCanvas: (w: number, h: number) => fake_canvas(w, h, false) as unknown as OffscreenCanvas },
    ],
  ])("posts the model failure for %s", async (_, override) => {
    const messages: FaceScanMessage[] = [];
    await handle_face_scan_request(request, (m) => messages.push(m), deps(() => [], override).value);
    expect(messages.at(-1)).toEqual({ type: "error", error: FAILED });
  });

  it("posts the model failure when a detection call raises, and closes the detector", async () => {
    const messages: FaceScanMessage[] = [];
    const { value, detector } = deps(() => {
      throw new Error("graph failed");
    });
    await handle_face_scan_request(request, (m) => messages.push(m), value);
    expect(messages.at(-1)).toEqual({ type: "error", error: FAILED });
    expect(detector.close).toHaveBeenCalled();
  });

  it("ends a model load that never finishes within the limit, and closes a detector that arrives late", async () => {
    const messages: FaceScanMessage[] = [];
    let arrive!: (d: { detect: () => { detections: [] }; close: () => void }) => void;
    const late = { detect: () => ({ detections: [] as [] }), close: vi.fn() };
    const { value, fireTimer } = deps(() => [], { createDetector: () => new Promise((resolve) => (arrive = resolve)) });
    const run = handle_face_scan_request(request, (m) => messages.push(m), value);
    fireTimer();
    await run;
    expect(messages.at(-1)).toEqual({ type: "error", error: FAILED });
    arrive(late);
    await wait_for(() => expect(late.close).toHaveBeenCalled());
  });

  it("stops between passes once cancelled and posts nothing more", async () => {
    const messages: FaceScanMessage[] = [];
    let cancelled = false;
    const { value, detector } = deps(() => {
      cancelled = true;
      return [detection(1, 1, 0.9)];
    });
    await handle_face_scan_request(request, (m) => messages.push(m), { ...value, isCancelled: () => cancelled });
    expect(detector.detect).toHaveBeenCalledTimes(1);
    expect(messages.map((m) => m.type)).toEqual(["progress", "progress"]);
    expect(detector.close).toHaveBeenCalled();
  });
});
