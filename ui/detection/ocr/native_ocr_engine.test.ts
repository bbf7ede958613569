import { describe, expect, it, vi } from "vitest";
import { decoded_image } from "../decoded_image";
import type { OcrResult } from "../findings";
import { fake_bitmap } from "../testing/fake_worker";
import { native_ocr_engine_factory, prepare_native_reader, type NativeCall } from "./native_ocr_engine";
import type { OcrImage } from "./ocr_engine";
import { recognize_screenshot_text, type OcrPipelineDeps } from "./recognize_screenshot_text";

const READ: OcrResult = {
  text: "token=abc",
  lines: [],
  words: [{ text: "token=abc", confidence: 90, box: { x: 20, y: 10, width: 200, height: 30 } }],
};

/** The program as the page sees it: every call recorded, reads settled by the test. */
function program() {
  const calls: { command: string; body?: OcrImage }[] = [];
  const reads: { resolve: (r: OcrResult) => void; reject: (e: unknown) => void }[] = [];
  const call: NativeCall = vi.fn((command: string, body?: OcrImage) => {
    calls.push({ command, body });
    if (command !== "recognize_text") return Promise.resolve(null);
    return new Promise((resolve, reject) => reads.push({ resolve, reject }));
  });
  return { calls, reads, call, commands: () => calls.map((c) => c.command) };
}

const grey = new Blob(["P5\n2 1\n255\n\0\0"]);
const image = decoded_image(new Blob(["png"]), fake_bitmap(1000, 500));

function pipeline(call: NativeCall): OcrPipelineDeps {
  return {
    createEngine: native_ocr_engine_factory(call),
    prepareVariants: async () => ({
      originalWidth: 1000,
      originalHeight: 500,
      source: { image: grey, width: 2000, height: 1000, thresholded: false },
    }),
    startLimitMs: 1000,
    setTimer: () => () => undefined,
  };
}

describe("native OCR reader", () => {
  it("reads each pass's grey copy through the program and scales its boxes to source pixels", async () => {
    const p = program();
    const run = recognize_screenshot_text(image, () => undefined, undefined, pipeline(p.call));
    await vi.waitFor(() => expect(p.reads).toHaveLength(1));
    expect(p.calls[0]).toEqual({ command: "recognize_text", body: grey });
    p.reads[0].resolve(READ);
    const result = await run;
    expect(result.words[0].box).toEqual({ x: 10, y: 5, width: 100, height: 15 });
    expect(p.commands()).toEqual(["recognize_text"]);
  });

  it("a cancelled scan settles at once, cancels the pass in the program once and starts no other", async () => {
    const p = program();
    const controller = new AbortController();
    const run = recognize_screenshot_text(image, () => undefined, controller.signal, pipeline(p.call));
    await vi.waitFor(() => expect(p.reads).toHaveLength(1));
    controller.abort();
    await expect(run).rejects.toThrow("OCR cancelled.");
    expect(p.commands()).toEqual(["recognize_text", "cancel_text_recognition"]);
    // The program's late answer to the cancelled pass changes nothing.
    p.reads[0].reject("OCR cancelled.");
    await Promise.resolve();
    expect(p.commands()).toEqual(["recognize_text", "cancel_text_recognition"]);
  });

  it("passes the program's failure on as its plain message", async () => {
    const p = program();
    const run = recognize_screenshot_text(image, () => undefined, undefined, pipeline(p.call));
    await vi.waitFor(() => expect(p.reads).toHaveLength(1));
    p.reads[0].reject("The OCR engine could not start.");
    await expect(run).rejects.toBe("The OCR engine could not start.");
    expect(p.commands()).toEqual(["recognize_text"]);
  });
});

describe("native engine in advance", () => {
  it("asks the program once to get its engine ready; a refusal is left to the first pass", async () => {
    const refusing = vi.fn(() => Promise.reject("Text recognition is not available."));
    prepare_native_reader(refusing);
    expect(refusing).toHaveBeenCalledWith("prepare_text_recognition");
    await Promise.resolve();
  });
});

describe("reader choice", () => {
  it("reads natively in the desktop program and with the page engine in a browser", async () => {
    const ocr = await import("./recognize_screenshot_text");
    expect(ocr.default_ocr_deps()).toBe(ocr.PAGE_OCR_DEPS);
    Object.assign(window, { __SNAPVEIL_DESKTOP__: {} });
    try {
      expect(ocr.default_ocr_deps()).toBe(ocr.NATIVE_OCR_DEPS);
    } finally {
      delete (window as { __SNAPVEIL_DESKTOP__?: unknown }).__SNAPVEIL_DESKTOP__;
    }
  });
});
