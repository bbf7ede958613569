// The page's OCR engine (Tesseract through its worker client), loaded entirely from the
// page's own origin: worker script, core and English data are packaged assets. Nothing is
// cached between runs; every call gets a fresh engine worker.
import { createWorker } from "tesseract.js";
import type { OcrResult } from "../findings";
import { flatten_ocr_blocks, type EngineOutput, type EngineProgressRecord } from "./ocr_result";

/** An image as a reader takes it: an image file, or the bytes of one already in memory. */
export type OcrImage = Blob | Uint8Array<ArrayBuffer>;

/** A text reader for one scan: each image's result has its boxes in pixels of that image. */
export interface OcrEngine {
  recognize(image: OcrImage): Promise<OcrResult>;
  terminate(): Promise<void>;
}

export type OcrEngineFactory = (logger: (record: EngineProgressRecord) => void) => Promise<OcrEngine>;

export const OCR_ENGINE_FILES = {
  workerPath: "/tesseract/worker.min.js",
  corePath: "/tesseract/core",
  langPath: "/tesseract/lang",
} as const;

/** Absolute locations on the page's own origin. */
export function ocr_engine_options(origin: string) {
  return {
    workerPath: new URL(OCR_ENGINE_FILES.workerPath, origin).href,
    corePath: new URL(OCR_ENGINE_FILES.corePath, origin).href,
    langPath: new URL(OCR_ENGINE_FILES.langPath, origin).href,
    workerBlobURL: false,
    cacheMethod: "none",
    gzip: true,
  };
}

/**
 * Runs `start` while recording every Worker it constructs. The engine client does not
 * hand out its worker when loading fails, so this is the only way to end it then.
 */
function recording_workers<T>(start: () => T): { result: T; workers: Worker[] } {
  const workers: Worker[] = [];
  const NativeWorker = globalThis.Worker;
  globalThis.Worker = class extends NativeWorker {
    constructor(url: string | URL, options?: WorkerOptions) {
      super(url, options);
      workers.push(this);
    }
  };
  try {
    return { result: start(), workers };
  } finally {
    globalThis.Worker = NativeWorker;
  }
}

/**
 * Creates the engine. A load failure (worker script, core or language data) rejects at
 * once with the engine's failure and ends its worker; the client alone would leave the
 * creation pending for ever when the language data fails.
 */
export const createOcrEngine: OcrEngineFactory = (logger) =>
  new Promise<OcrEngine>((resolve, reject) => {
    // Without workers there is no engine; the scan shows its default failure text.
    if (typeof Worker !== "function") {
      reject(new Error(""));
      return;
    }
    let failure: { error: unknown } | undefined;
    let ready = false;
    const { result, workers } = recording_workers(() =>
      createWorker("eng", undefined, {
        ...ocr_engine_options(self.location.origin),
        logger: (record) => logger({ status: record.status, progress: record.progress }),
        errorHandler: (error) => {
          if (ready || failure) return;
          failure = { error };
          workers.forEach((worker) => worker.terminate());
          reject(error);
        },
      }),
    );
    result.then(
      (worker) => {
        if (failure) return;
        ready = true;
        resolve({
          recognize: async (image) =>
            flatten_ocr_blocks(
              (await worker.recognize(image instanceof Blob ? image : new Blob([image]), {}, { blocks: true }))
                .data as unknown as EngineOutput,
            ),
          terminate: () => worker.terminate().then(() => undefined),
        });
      },
      (error) => {
        if (failure) return;
        failure = { error };
        workers.forEach((worker) => worker.terminate());
        reject(error);
      },
    );
  });
