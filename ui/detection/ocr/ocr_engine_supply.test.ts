import { describe, expect, it, vi } from "vitest";
import type { OcrEngine, OcrImage } from "./ocr_engine";
import { decoded_image } from "../decoded_image";
import { fake_bitmap } from "../testing/fake_worker";
import { OcrEngineSupply } from "./ocr_engine_supply";
import type { OcrResult } from "../findings";
import type { EngineProgressRecord } from "./ocr_result";
import { recognize_screenshot_text, type OcrPipelineDeps } from "./recognize_screenshot_text";
import { wait_for } from "../../testing/wait_for";

const warmImage = new Blob(["warm"]);
const screenshot = new Blob(["screenshot"]);
const image = decoded_image(screenshot, fake_bitmap(1000, 500));
const EMPTY: OcrResult = { text: "", lines: [], words: [] };

interface FakeEngine extends OcrEngine {
  id: number;
  recognized: OcrImage[];
  terminated: boolean;
  log: (record: EngineProgressRecord) => void;
}

/** Engines whose start and recognitions the test settles by hand. */
function engine_lab() {
  const engines: FakeEngine[] = [];
  const starts: { resolve: () => void; reject: (error: unknown) => void }[] = [];
  let recognition: (image: OcrImage) => Promise<OcrResult> = async () => EMPTY;
  let timer: (() => void) | undefined;
  const createEngine = vi.fn(
    (log: (record: EngineProgressRecord) => void) =>
      new Promise<OcrEngine>((resolve, reject) => {
        const engine: FakeEngine = {
          id: engines.length,
          recognized: [],
          terminated: false,
          log,
          recognize: async (image) => {
            engine.recognized.push(image);
            if (image === warmImage) log({ status: "recognizing text", progress: 0.5 });
            return image === warmImage ? EMPTY : recognition(image);
          },
          terminate: async () => {
            engine.terminated = true;
          },
        };
        engines.push(engine);
        starts.push({ resolve: () => resolve(engine), reject });
      }),
  );
  const supply = new OcrEngineSupply({
    createEngine,
    warmImage: async () => warmImage,
    idleLimitMs: 180_000,
    setTimer: (callback) => {
      timer = callback;
      return () => (timer = undefined);
    },
  });
  return {
    supply,
    engines,
    createEngine,
    start: (index: number) => starts[index].resolve(),
    fail: (index: number, error: unknown) => starts[index].reject(error),
    setRecognition: (answer: (image: OcrImage) => Promise<OcrResult>) => (recognition = answer),
    fireIdleTimer: () => timer?.(),
    running: () => engines.filter((engine) => !engine.terminated),
  };
}

function pipeline_deps(supply: OcrEngineSupply): OcrPipelineDeps {
  return {
    createEngine: (logger) => supply.take(logger),
    prepareVariants: async () => undefined,
    startLimitMs: 60_000,
    setTimer: () => () => undefined,
  };
}

describe("prepared OCR engines", () => {
  it("prepares one warmed engine, hands it to one scan only and then prepares the next", async () => {
    const lab = engine_lab();
    lab.supply.prepare();
    lab.supply.prepare();
    expect(lab.createEngine).toHaveBeenCalledTimes(1);
    lab.start(0);
    await wait_for(() => expect(lab.engines[0].recognized).toEqual([warmImage]));

    const scanLog: string[] = [];
    const taken = await lab.supply.take((record) => scanLog.push(record.status));
    await taken.recognize(screenshot);
    expect(lab.engines[0].recognized).toEqual([warmImage, screenshot]);
    // The warm-up's progress never reached the scan; the engine's later records do.
    expect(scanLog).toEqual([]);
    lab.engines[0].log({ status: "recognizing text", progress: 1 });
    expect(scanLog).toEqual(["recognizing text"]);

    // The next engine comes once the scan has ended its own: never two side by side.
    expect(lab.createEngine).toHaveBeenCalledTimes(1);
    await taken.terminate();
    expect(lab.engines[0].terminated).toBe(true);
    await wait_for(() => expect(lab.createEngine).toHaveBeenCalledTimes(2));
    lab.start(1);
    const next = await lab.supply.take(() => undefined);
    await next.recognize(screenshot);
    expect(lab.engines[1].recognized).toEqual([warmImage, screenshot]);
  });

  it("ends a prepared engine after the idle limit and when disposed", async () => {
    const lab = engine_lab();
    lab.supply.prepare();
    lab.start(0);
    lab.fireIdleTimer();
    await wait_for(() => expect(lab.engines[0].terminated).toBe(true));
    expect(lab.supply.holdsEngine()).toBe(false);

    lab.supply.prepare();
    lab.start(1);
    lab.supply.dispose();
    await wait_for(() => expect(lab.engines[1].terminated).toBe(true));
  });

  it("ends the stage with the engine's message when a prepared engine failed to start", async () => {
    const lab = engine_lab();
    lab.supply.prepare();
    lab.fail(0, new Error("Network error while fetching /tesseract/lang/eng.traineddata.gz"));
    await expect(
      recognize_screenshot_text(image, () => undefined, undefined, pipeline_deps(lab.supply)),
    ).rejects.toThrow("Network error while fetching /tesseract/lang/eng.traineddata.gz");
    // The next scan gets a new attempt.
    await wait_for(() => expect(lab.createEngine).toHaveBeenCalledTimes(2));
  });

  it.each([
    ["during recognition", true],
    ["while its engine still starts", false],
  ])("a scan cancelled %s leaves no second engine running", async (_, startedBeforeScan) => {
    const lab = engine_lab();
    lab.setRecognition(() => new Promise<OcrResult>(() => undefined));
    lab.supply.prepare();
    if (startedBeforeScan) lab.start(0);
    const controller = new AbortController();
    const scan = recognize_screenshot_text(image, () => undefined, controller.signal, pipeline_deps(lab.supply));
    if (startedBeforeScan) await wait_for(() => expect(lab.engines[0].recognized).toContain(screenshot));
    controller.abort();
    await expect(scan).rejects.toThrow("OCR cancelled.");
    if (!startedBeforeScan) lab.start(0);
    await wait_for(() => expect(lab.engines[0].terminated).toBe(true));
    await wait_for(() => expect(lab.createEngine).toHaveBeenCalledTimes(2));
    lab.start(1);
    await wait_for(() => expect(lab.engines[1].recognized).toEqual([warmImage]));
    // Only the prepared engine for the next scan lives, untouched by the cancelled one.
    expect(lab.running()).toEqual([lab.engines[1]]);
    expect(lab.engines[1].recognized).not.toContain(screenshot);
  });
});
