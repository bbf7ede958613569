// The OCR pipeline: a source pass (on the reader's grey copy where it takes one), then
// contrast and threshold passes on prepared copies while the words come out unsure; the
// pass with the best mean word confidence wins. Cancellation settles at once: every
// engine call is raced against the signal.
import type { DecodedImage } from "../decoded_image";
import type { OcrResult } from "../findings";
import { createOcrEngine, type OcrEngine, type OcrEngineFactory } from "./ocr_engine";
import { set_timer } from "../scan/prepared_supply";
import { OcrEngineSupply } from "./ocr_engine_supply";
import { mean_word_confidence, report_ocr_progress, rescale_ocr_result, type OcrProgress } from "./ocr_result";
import {
  NATIVE_READER_FORM,
  PAGE_ENGINE_FORM,
  prepare_ocr_variants,
  type OcrVariant,
  type OcrVariants,
} from "./ocr_variants";
import { native_ocr_engine_factory, prepare_native_reader, release_native_reader } from "./native_ocr_engine";
import { is_desktop_app } from "../../bridge/desktop_bridge";
import { warm_up_image } from "./warm_up_image";

export const OCR_CANCELLED = "OCR cancelled.";
export const CONTRAST_PASS_STATUS = "Trying a local contrast and grayscale pass";
export const THRESHOLD_PASS_STATUS = "Trying a local adaptive threshold pass";
const CONTRAST_PASS_BELOW = 72;
const THRESHOLD_PASS_BELOW = 48;

export interface OcrPipelineDeps {
  createEngine: OcrEngineFactory;
  prepareVariants: (image: DecodedImage, signal?: AbortSignal) => Promise<OcrVariants | undefined>;
  /** Longest time the engine may take to start (core and language data included). */
  startLimitMs: number;
  /** Starts a one-shot timer; gives its cancel function. */
  setTimer: (callback: () => void, ms: number) => () => void;
}

/** The page's one supply of prepared engines; its engine ends when the page goes away. */
let pageSupply: OcrEngineSupply | undefined;
function page_engine_supply(): OcrEngineSupply {
  if (!pageSupply) {
    const supply = new OcrEngineSupply({
      createEngine: createOcrEngine,
      warmImage: warm_up_image,
      idleLimitMs: 180_000,
      setTimer: set_timer,
    });
    globalThis.addEventListener?.("pagehide", () => supply.dispose());
    pageSupply = supply;
  }
  return pageSupply;
}

/**
 * The one place the reader is chosen: the desktop program reads natively, the browser
 * (preview, tests) with the page's own engine. The program never starts a page engine.
 */
export function reads_natively(): boolean {
  return is_desktop_app();
}

/**
 * Draws `bitmap` once, on a one-pixel canvas: what the browser prepares for a first drawing
 * is kept with the bitmap. A bitmap already released (the image went meanwhile) is left alone.
 */
function draw_once(bitmap: ImageBitmap): void {
  const canvas = document.createElement("canvas");
  canvas.width = 1;
  canvas.height = 1;
  try {
    canvas.getContext("2d", { willReadFrequently: true })?.drawImage(bitmap, 0, 0, 1, 1);
  } catch {
    return;
  }
}

/**
 * Gets the reader's engine ready for the next scan (an image was opened). The program's
 * reader also gets the image ready to be drawn for its grey copy: the first drawing of a
 * 1080p bitmap in WebKitGTK took a few hundred milliseconds of the scan.
 */
export function prepare_ocr_engine(image?: DecodedImage): void {
  if (!reads_natively()) return page_engine_supply().prepare();
  prepare_native_reader();
  if (image) draw_once(image.bitmap);
}

/** Lets the reader's engine go: no image is open. */
export function release_ocr_engine(): void {
  if (reads_natively()) return release_native_reader();
  pageSupply?.release();
}

export const PAGE_OCR_DEPS: OcrPipelineDeps = {
  createEngine: (logger) => page_engine_supply().take(logger),
  prepareVariants: (image, signal) => prepare_ocr_variants(image, signal, PAGE_ENGINE_FORM),
  startLimitMs: 60_000,
  setTimer: set_timer,
};

export const NATIVE_OCR_DEPS: OcrPipelineDeps = {
  ...PAGE_OCR_DEPS,
  createEngine: native_ocr_engine_factory(),
  prepareVariants: (image, signal) => prepare_ocr_variants(image, signal, NATIVE_READER_FORM),
};

export function default_ocr_deps(): OcrPipelineDeps {
  return reads_natively() ? NATIVE_OCR_DEPS : PAGE_OCR_DEPS;
}

function cancelled(): Error {
  return new Error(OCR_CANCELLED);
}

/** Settles with `work`, or rejects with "OCR cancelled." as soon as the signal fires. */
function until_cancelled<T>(work: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return work;
  return new Promise<T>((resolve, reject) => {
    if (signal.aborted) {
      reject(cancelled());
      return;
    }
    const onAbort = () => reject(cancelled());
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (error) => {
        signal.removeEventListener("abort", onAbort);
        reject(error);
      },
    );
  });
}

/** Starts the engine within the time limit; an engine that arrives too late is ended. */
function start_engine(deps: OcrPipelineDeps, onProgress: (progress: OcrProgress) => void): Promise<OcrEngine> {
  const creation = deps.createEngine((record) => report_ocr_progress(record, onProgress));
  return new Promise<OcrEngine>((resolve, reject) => {
    let settled = false;
    const cancelTimer = deps.setTimer(() => {
      if (settled) return;
      settled = true;
      reject(new Error(""));
      creation.then(
        (engine) => engine.terminate(),
        () => undefined,
      );
    }, deps.startLimitMs);
    creation.then(
      (engine) => {
        cancelTimer();
        if (settled) return;
        settled = true;
        resolve(engine);
      },
      (error) => {
        cancelTimer();
        if (settled) return;
        settled = true;
        reject(error);
      },
    );
  });
}

export async function recognize_screenshot_text(
  image: DecodedImage,
  onProgress: (progress: OcrProgress) => void,
  signal?: AbortSignal,
  deps: OcrPipelineDeps = default_ocr_deps(),
): Promise<OcrResult> {
  if (signal?.aborted) throw cancelled();
  const starting = start_engine(deps, onProgress);
  let engine: OcrEngine | undefined;
  let onAbort: (() => void) | undefined;
  try {
    try {
      engine = await until_cancelled(starting, signal);
    } catch (error) {
      // A start abandoned by the cancel still ends its engine once it arrives.
      if (signal?.aborted)
        starting.then(
          (late) => late.terminate(),
          () => undefined,
        );
      throw error;
    }
    if (signal?.aborted) throw cancelled();
    const running = engine;
    onAbort = () => void running.terminate();
    signal?.addEventListener("abort", onAbort, { once: true });

    const variants = await deps.prepareVariants(image, signal);
    if (signal?.aborted) throw cancelled();

    const readCopy = async (variant: OcrVariant) => {
      const result = await until_cancelled(running.recognize(variant.image), signal);
      if (signal?.aborted) throw cancelled();
      return rescale_ocr_result(
        result,
        variants!.originalWidth,
        variants!.originalHeight,
        variant.width,
        variant.height,
      );
    };

    // The source pass reads the reader's grey copy where it takes one; its boxes come back in source pixels.
    let best = variants?.source
      ? await readCopy(variants.source)
      : await until_cancelled(running.recognize(image.file), signal);

    const extraPass = async (variant: OcrVariant, status: string) => {
      onProgress({ status, progress: 0 });
      const candidate = await readCopy(variant);
      if (mean_word_confidence(candidate) > mean_word_confidence(best)) best = candidate;
    };

    if (variants?.enhanced && mean_word_confidence(best) < CONTRAST_PASS_BELOW) {
      await extraPass(variants.enhanced, CONTRAST_PASS_STATUS);
      if (variants.thresholded && mean_word_confidence(best) < THRESHOLD_PASS_BELOW) {
        await extraPass(variants.thresholded, THRESHOLD_PASS_STATUS);
      }
    }
    return best;
  } finally {
    if (onAbort) signal?.removeEventListener("abort", onAbort);
    if (engine) await engine.terminate();
  }
}
