import { describe, expect, it, vi } from "vitest";
import { decoded_image } from "../decoded_image";
import { fake_bitmap } from "../testing/fake_worker";
import type { OcrEngine } from "./ocr_engine";
import type { OcrResult } from "../findings";
import { flatten_ocr_blocks } from "./ocr_result";
import type { OcrVariants } from "./ocr_variants";
import {
  CONTRAST_PASS_STATUS,
  THRESHOLD_PASS_STATUS,
  recognize_screenshot_text,
  type OcrPipelineDeps,
} from "./recognize_screenshot_text";
import { wait_for } from "../../testing/wait_for";

const source = new Blob(["source"]);
const image = decoded_image(source, fake_bitmap(1000, 500));
const enhanced = new Blob(["enhanced"]);
const thresholded = new Blob(["thresholded"]);

/** Engine output with one word of the given confidence at x = 100 in the given image. */
function output(confidence: number): OcrResult {
  const word = { text: "word", confidence, bbox: { x0: 100, y0: 50, x1: 200, y1: 80 } };
  return flatten_ocr_blocks({ text: "word", blocks: [{ paragraphs: [{ lines: [{ ...word, words: [word] }] }] }] });
}

const VARIANTS: OcrVariants = {
  originalWidth: 1000,
  originalHeight: 500,
  enhanced: { image: enhanced, width: 2000, height: 1000, thresholded: false },
  thresholded: { image: thresholded, width: 2000, height: 1000, thresholded: true },
};

function fake_engine(answers: Map<Blob, () => Promise<OcrResult>>) {
  const engine = {
    recognized: [] as Blob[],
    terminated: 0,
    recognize: vi.fn(async (image: Blob) => {
      engine.recognized.push(image);
      return answers.get(image)!();
    }),
    terminate: vi.fn(async () => {
      engine.terminated += 1;
    }),
  };
  return engine;
}

function deps(
  engine: OcrEngine | Promise<OcrEngine>,
  variants: OcrVariants | null = VARIANTS,
): OcrPipelineDeps & { fireTimer(): void } {
  let timer: (() => void) | undefined;
  return {
    createEngine: vi.fn(() => Promise.resolve(engine)),
    prepareVariants: vi.fn(async () => variants ?? undefined),
    startLimitMs: 1000,
    setTimer: (callback) => {
      timer = callback;
      return () => (timer = undefined);
    },
    fireTimer: () => timer?.(),
  };
}

const answers = (sourceConf: number, contrastConf = 0, thresholdConf = 0) =>
  new Map([
    [source, async () => output(sourceConf)],
    [enhanced, async () => output(contrastConf)],
    [thresholded, async () => output(thresholdConf)],
  ]);

describe("OCR pass selection", () => {
  it.each([
    ["a confident source pass makes no extra pass", answers(72), [source], 72],
    ["an unsure source pass tries the contrast copy, which wins", answers(71, 80), [source, enhanced], 80],
    ["a tie keeps the source pass", answers(60, 60), [source, enhanced], 60],
    ["a contrast result of exactly 48 makes no threshold pass", answers(10, 48), [source, enhanced], 48],
    ["a still unsure result tries the threshold copy", answers(10, 30, 40), [source, enhanced, thresholded], 40],
    ["a worse threshold pass leaves the best result", answers(20, 30, 25), [source, enhanced, thresholded], 30],
  ])("%s", async (_, engineAnswers, passes, winner) => {
    const engine = fake_engine(engineAnswers);
    const progress: string[] = [];
    const result = await recognize_screenshot_text(image, (p) => progress.push(p.status), undefined, deps(engine));
    expect(engine.recognized).toEqual(passes);
    expect(result.words[0].confidence).toBe(winner);
    expect(progress).toEqual([CONTRAST_PASS_STATUS, THRESHOLD_PASS_STATUS].slice(0, passes.length - 1));
    expect(engine.terminated).toBe(1);
  });

  it("scales the boxes of a winning copy back to source pixels", async () => {
    const result = await recognize_screenshot_text(
      image,
      () => undefined,
      undefined,
      deps(fake_engine(answers(10, 90))),
    );
    expect(result.words[0].box).toEqual({ x: 50, y: 25, width: 50, height: 15 });
  });

  it("reads small text on the enlarged source copy and gives its boxes in source pixels", async () => {
    const enlarged = new Blob(["enlarged"]);
    const engine = fake_engine(new Map([[enlarged, async () => output(90)]]));
    const variants = {
      originalWidth: 1000,
      originalHeight: 500,
      source: { image: enlarged, width: 2000, height: 1000, thresholded: false },
    };
    const result = await recognize_screenshot_text(image, () => undefined, undefined, deps(engine, variants));
    expect(engine.recognized).toEqual([enlarged]);
    expect(result.words[0].box).toEqual({ x: 50, y: 25, width: 50, height: 15 });
    expect(result.lines[0].box).toEqual({ x: 50, y: 25, width: 50, height: 15 });
  });

  it("makes one pass when no copies could be prepared", async () => {
    const engine = fake_engine(answers(0));
    await recognize_screenshot_text(image, () => undefined, undefined, deps(engine, null));
    expect(engine.recognized).toEqual([source]);
  });
});

describe("OCR cancellation and failures", () => {
  it("creates no engine when the signal is already set", async () => {
    const controller = new AbortController();
    controller.abort();
    const d = deps(fake_engine(answers(90)));
    await expect(recognize_screenshot_text(image, () => undefined, controller.signal, d)).rejects.toThrow(
      "OCR cancelled.",
    );
    expect(d.createEngine).not.toHaveBeenCalled();
  });

  it("settles at once when cancelled during a recognition that never ends, and ends the engine", async () => {
    const engine = fake_engine(new Map([[source, () => new Promise<OcrResult>(() => undefined)]]));
    const controller = new AbortController();
    const run = recognize_screenshot_text(image, () => undefined, controller.signal, deps(engine));
    await wait_for(() => expect(engine.recognized).toEqual([source]));
    controller.abort();
    await expect(run).rejects.toThrow("OCR cancelled.");
    expect(engine.terminated).toBeGreaterThanOrEqual(1);
  });

  it("settles at once when cancelled while the engine starts, and ends the engine that arrives later", async () => {
    const engine = fake_engine(answers(90));
    let arrive!: (e: OcrEngine) => void;
    const controller = new AbortController();
    const run = recognize_screenshot_text(
      image,
      () => undefined,
      controller.signal,
      deps(new Promise<OcrEngine>((resolve) => (arrive = resolve))),
    );
    controller.abort();
    await expect(run).rejects.toThrow("OCR cancelled.");
    arrive(engine);
    await wait_for(() => expect(engine.terminated).toBe(1));
    expect(engine.recognized).toEqual([]);
  });

  it("ends a start that takes longer than the limit with a failure, never waiting for ever", async () => {
    const d = deps(new Promise<OcrEngine>(() => undefined));
    const run = recognize_screenshot_text(image, () => undefined, undefined, d);
    d.fireTimer();
    await expect(run).rejects.toThrow();
  });

  it("passes an engine failure on and ends the engine", async () => {
    const engine = fake_engine(new Map([[source, () => Promise.reject("Error attempting to read image.")]]));
    await expect(recognize_screenshot_text(image, () => undefined, undefined, deps(engine))).rejects.toBe(
      "Error attempting to read image.",
    );
    expect(engine.terminated).toBe(1);
  });

  it("ends a run whose signal fires during preparation after the preparation gives nothing", async () => {
    const controller = new AbortController();
    const engine = fake_engine(answers(90));
    const d = deps(engine);
    d.prepareVariants = async () => {
      controller.abort();
      return undefined;
    };
    await expect(recognize_screenshot_text(image, () => undefined, controller.signal, d)).rejects.toThrow(
      "OCR cancelled.",
    );
    expect(engine.recognized).toEqual([]);
  });
});
