import { describe, expect, it, vi } from "vitest";
import { decoded_image } from "../decoded_image";
import type { OcrResult } from "../findings";
import { fake_bitmap } from "../testing/fake_worker";
import {
  native_ocr_engine_factory,
  prepare_native_reader,
  read_request_body,
  type NativeCall,
  type NativeRequest,
} from "./native_ocr_engine";
import { recognize_screenshot_text, type OcrPipelineDeps } from "./recognize_screenshot_text";
import { wait_for } from "../../testing/wait_for";

const READ: OcrResult = {
  text: "token=abc",
  lines: [],
  words: [{ text: "token=abc", confidence: 90, box: { x: 20, y: 10, width: 200, height: 30 } }],
};

/** The program as the page sees it: every call recorded, reads settled by the test, progress sent by it. */
function program() {
  const calls: ({ command: string } & Partial<NativeRequest>)[] = [];
  const reads: { resolve: (r: OcrResult) => void; reject: (e: unknown) => void }[] = [];
  const call: NativeCall = vi.fn((command: string, request?: NativeRequest) => {
    calls.push({ command, ...request });
    if (command !== "recognize_text") return Promise.resolve(null);
    return new Promise((resolve, reject) => reads.push({ resolve, reject }));
  });
  const listeners = new Set<(record: unknown) => void>();
  const listen = vi.fn(async (handler: (record: unknown) => void) => {
    listeners.add(handler);
    return () => listeners.delete(handler);
  });
  const send = (record: unknown) => listeners.forEach((handler) => handler(record));
  return { calls, reads, call, listen, send, listeners, commands: () => calls.map((c) => c.command) };
}

const grey = new Blob(["P5\n2 1\n255\n\0\0"]);
const image = decoded_image(new Blob(["png"]), fake_bitmap(1000, 500));

function pipeline(p: ReturnType<typeof program>): OcrPipelineDeps {
  return {
    createEngine: native_ocr_engine_factory(p.call, p.listen),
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
    const run = recognize_screenshot_text(image, () => undefined, undefined, pipeline(p));
    await wait_for(() => expect(p.reads).toHaveLength(1));
    expect(p.calls[0]).toEqual({ command: "recognize_text", reader: expect.any(String), image: grey });
    p.reads[0].resolve(READ);
    const result = await run;
    expect(result.words[0].box).toEqual({ x: 10, y: 5, width: 100, height: 15 });
    expect(p.commands()).toEqual(["recognize_text"]);
  });

  it("a cancelled scan settles at once, cancels the pass in the program once and starts no other", async () => {
    const p = program();
    const controller = new AbortController();
    const run = recognize_screenshot_text(image, () => undefined, controller.signal, pipeline(p));
    await wait_for(() => expect(p.reads).toHaveLength(1));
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
    const run = recognize_screenshot_text(image, () => undefined, undefined, pipeline(p));
    await wait_for(() => expect(p.reads).toHaveLength(1));
    p.reads[0].reject("The OCR engine could not start.");
    await expect(run).rejects.toBe("The OCR engine could not start.");
    expect(p.commands()).toEqual(["recognize_text"]);
  });
});

describe("native reader's requests", () => {
  it("name the reader on a first line before the image's bytes", async () => {
    const body = await read_request_body("reader-1", new TextEncoder().encode("P5\n1 1\n255\n\x07"));
    expect(new TextDecoder().decode(body)).toBe("reader reader-1\nP5\n1 1\n255\n\x07");
    expect(Array.from(await read_request_body("r", new Uint8Array([0, 255])))).toEqual([
      114, 101, 97, 100, 101, 114, 32, 114, 10, 0, 255,
    ]);
  });

  it("read the screenshot file itself when no grey copy can be made", async () => {
    const p = program();
    const deps = { ...pipeline(p), prepareVariants: async () => undefined };
    const run = recognize_screenshot_text(image, () => undefined, undefined, deps);
    await wait_for(() => expect(p.reads).toHaveLength(1));
    expect(p.calls[0].image).toBe(image.file);
    p.reads[0].resolve(READ);
    expect((await run).words[0].box).toEqual(READ.words[0].box);
  });

  it("cancel under the same reader as the reads, and every scan is a reader of its own", async () => {
    const p = program();
    for (let scan = 0; scan < 2; scan += 1) {
      const controller = new AbortController();
      const run = recognize_screenshot_text(image, () => undefined, controller.signal, pipeline(p));
      await wait_for(() => expect(p.reads).toHaveLength(scan + 1));
      controller.abort();
      await expect(run).rejects.toThrow("OCR cancelled.");
    }
    const [firstRead, firstCancel, secondRead, secondCancel] = p.calls;
    expect(p.commands()).toEqual([
      "recognize_text",
      "cancel_text_recognition",
      "recognize_text",
      "cancel_text_recognition",
    ]);
    expect(firstCancel.reader).toBe(firstRead.reader);
    expect(secondCancel.reader).toBe(secondRead.reader);
    expect(secondRead.reader).not.toBe(firstRead.reader);
    expect(p.listeners.size).toBe(0);
  });
});

describe("native reader's progress", () => {
  it("reaches the scan's progress as the page engine's records do, for its own reads only", async () => {
    const p = program();
    const progress = vi.fn();
    const run = recognize_screenshot_text(image, progress, undefined, pipeline(p));
    await wait_for(() => expect(p.reads).toHaveLength(1));
    const reader = p.calls[0].reader;
    p.send({ reader, status: "recognizing text", progress: 0.42 });
    p.send({ reader: "another-scan", status: "recognizing text", progress: 0.9 });
    p.send({ reader, status: "recognizing text", progress: Number.NaN });
    p.send({ reader });
    expect(progress.mock.calls).toEqual([
      [{ status: "recognizing text", progress: 42 }],
      [{ status: "recognizing text", progress: 0 }],
    ]);
    p.reads[0].resolve(READ);
    await run;
    expect(p.listeners.size).toBe(0);
    p.send({ reader, status: "recognizing text", progress: 1 });
    expect(progress).toHaveBeenCalledTimes(2);
  });

  it("leaves the reads working when the program's progress cannot be followed", async () => {
    const p = program();
    const deps = {
      ...pipeline(p),
      createEngine: native_ocr_engine_factory(p.call, () => Promise.reject(new Error("no"))),
    };
    const run = recognize_screenshot_text(image, () => undefined, undefined, deps);
    await wait_for(() => expect(p.reads).toHaveLength(1));
    p.reads[0].resolve(READ);
    expect((await run).text).toBe(READ.text);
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

  it("in the program, lets the native engine go once no image is open", async () => {
    const ocr = await import("./recognize_screenshot_text");
    const invoke = vi.fn(async () => null);
    Object.assign(window, { __SNAPVEIL_DESKTOP__: { invoke } });
    try {
      ocr.release_ocr_engine();
      expect(invoke).toHaveBeenCalledWith("release_text_recognition", {}, undefined);
    } finally {
      delete (window as { __SNAPVEIL_DESKTOP__?: unknown }).__SNAPVEIL_DESKTOP__;
    }
  });
});
