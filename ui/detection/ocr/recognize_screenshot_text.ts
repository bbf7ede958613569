// The OCR pipeline: a source pass, then contrast and threshold passes on prepared
// copies while the words come out unsure; the pass with the best mean word confidence
// wins. Cancellation settles at once: every engine call is raced against the signal.
import type { DecodedImage } from "../decoded_image";
import type { OcrResult } from "../findings";
import { create_ocr_engine, type OcrEngine, type OcrEngineFactory } from "./ocr_engine";
import {
  flatten_ocr_blocks,
  mean_word_confidence,
  report_ocr_progress,
  rescale_ocr_result,
  type OcrProgress,
} from "./ocr_result";
import { prepare_ocr_variants, type OcrVariant, type OcrVariants } from "./ocr_variants";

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

export const DEFAULT_OCR_DEPS: OcrPipelineDeps = {
  createEngine: create_ocr_engine,
  prepareVariants: prepare_ocr_variants,
  startLimitMs: 60_000,
  setTimer: (callback, ms) => {
    const id = setTimeout(callback, ms);
    return () => clearTimeout(id);
  },
};

function cancelled(): Error {
  return new Error(OCR_CANCELLED);
}

/** Settles with `work`, or rejects with "OCR cancelled." as soon as the signal fires. */
function untilCancelled<T>(work: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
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
function startEngine(deps: OcrPipelineDeps, onProgress: (progress: OcrProgress) => void): Promise<OcrEngine> {
  const creation = deps.createEngine((record) => report_ocr_progress(record, onProgress));
  return new Promise<OcrEngine>((resolve, reject) => {
    let settled = false;
    const cancelTimer = deps.setTimer(() => {
      if (settled) return;
      settled = true;
      reject(new Error(""));
      creation.then((engine) => engine.terminate(), () => undefined);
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
  deps: OcrPipelineDeps = DEFAULT_OCR_DEPS,
): Promise<OcrResult> {
  if (signal?.aborted) throw cancelled();
  const starting = startEngine(deps, onProgress);
  let engine: OcrEngine | undefined;
  let onAbort: (() => void) | undefined;
  try {
    try {
      engine = await untilCancelled(starting, signal);
    } catch (error) {
      // A start abandoned by the cancel still ends its engine once it arrives.
      if (signal?.aborted) starting.then((late) => late.terminate(), () => undefined);
      throw error;
    }
    if (signal?.aborted) throw cancelled();
    const running = engine;
    onAbort = () => void running.terminate();
    signal?.addEventListener("abort", onAbort, { once: true });

    const variants = await deps.prepareVariants(image, signal);
    if (signal?.aborted) throw cancelled();

    let best = flatten_ocr_blocks(await untilCancelled(running.recognize(image.file), signal));

    const extraPass = async (variant: OcrVariant, status: string) => {
      onProgress({ status, progress: 0 });
      const output = await untilCancelled(running.recognize(variant.image), signal);
      if (signal?.aborted) throw cancelled();
      const candidate = rescale_ocr_result(
        flatten_ocr_blocks(output),
        variants!.originalWidth,
        variants!.originalHeight,
        variant.width,
        variant.height,
      );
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
