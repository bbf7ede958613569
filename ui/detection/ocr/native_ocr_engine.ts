// The desktop program's text reader: each pass's image (a grey PGM copy, or the screenshot
// file itself, which the program decodes) goes to the program's native recognition (Debian's
// libtesseract with the page's own English data) and comes back as an `OcrResult` with boxes
// in pixels of that image. Every engine is a reader of its own name: its reads carry the
// name, the program's progress records for them reach the engine's logger as the page
// engine's do, and ending the engine cancels the name in the program, which ends its reads
// whether the cancel reaches the program before a read or after it. The scan never waits
// for the cancelled pass. The program makes its engine ready when asked ahead of a scan (an
// image was opened), so the first pass does not wait for the language data to load, and
// lets it go when told no image is open.
import { invoke_command, listen_event } from "../../bridge/desktop_bridge";
import type { OcrResult } from "../findings";
import type { OcrEngine, OcrEngineFactory, OcrImage } from "./ocr_engine";
import type { EngineProgressRecord } from "./ocr_result";

export const RECOGNIZE_TEXT_COMMAND = "recognize_text";
export const CANCEL_TEXT_RECOGNITION_COMMAND = "cancel_text_recognition";
export const PREPARE_TEXT_RECOGNITION_COMMAND = "prepare_text_recognition";
export const RELEASE_TEXT_RECOGNITION_COMMAND = "release_text_recognition";
export const READ_PROGRESS_EVENT = "snapveil:text-recognition-progress";

/** One call's reader, and the image of a read. */
export interface NativeRequest {
  reader: string;
  image?: OcrImage;
}

/** Sends a call to the program; the desktop bridge in the program, a fake in tests. */
export type NativeCall = (command: string, request?: NativeRequest) => Promise<unknown>;

/** Subscribes to the program's progress records; resolves to the release function. */
export type NativeProgressListen = (handler: (record: unknown) => void) => Promise<() => void>;

/** A read's body: the line naming the reader, then the image's bytes. */
export async function read_request_body(reader: string, image: OcrImage): Promise<Uint8Array<ArrayBuffer>> {
  const line = new TextEncoder().encode(`reader ${reader}\n`);
  const bytes = image instanceof Blob ? new Uint8Array(await image.arrayBuffer()) : image;
  const body = new Uint8Array(line.length + bytes.length);
  body.set(line);
  body.set(bytes, line.length);
  return body;
}

const desktopCall: NativeCall = async (command, request) => {
  if (request?.image !== undefined) {
    return invoke_command(command, {}, { body: await read_request_body(request.reader, request.image) });
  }
  return invoke_command(command, request ? { reader: request.reader } : {});
};

const desktopListen: NativeProgressListen = (handler) =>
  listen_event(READ_PROGRESS_EVENT, (event) => handler(event.payload));

/** Asks the program to make its engine ready for the next scan; a failure is the first pass's to report. */
export function prepare_native_reader(call: NativeCall = desktopCall): void {
  call(PREPARE_TEXT_RECOGNITION_COMMAND).catch(() => undefined);
}

/** Tells the program no image is open: its engine and language data may go until the next preparation. */
export function release_native_reader(call: NativeCall = desktopCall): void {
  call(RELEASE_TEXT_RECOGNITION_COMMAND).catch(() => undefined);
}

function is_progress_of(record: unknown, reader: string): record is EngineProgressRecord & { reader: string } {
  if (typeof record !== "object" || record === null) return false;
  const fields = record as Record<string, unknown>;
  return fields.reader === reader && typeof fields.status === "string" && typeof fields.progress === "number";
}

export function native_ocr_engine_factory(
  call: NativeCall = desktopCall,
  listen: NativeProgressListen = desktopListen,
): OcrEngineFactory {
  return async (logger) => {
    const reader = crypto.randomUUID();
    // Without progress the reads still work: the block shows the scan's first status.
    const release = await listen((record) => {
      if (is_progress_of(record, reader)) logger({ status: record.status, progress: record.progress });
    }).catch(() => () => undefined);
    let passesOut = 0;
    let ended = false;
    const engine: OcrEngine = {
      recognize: async (image) => {
        passesOut += 1;
        // A failure rejects with the program's plain message, as the page engine's do: the scan
        // shows its own text for an engine failure.
        try {
          return (await call(RECOGNIZE_TEXT_COMMAND, { reader, image })) as OcrResult;
        } finally {
          passesOut -= 1;
        }
      },
      terminate: async () => {
        if (ended) return;
        ended = true;
        release();
        if (passesOut > 0) await call(CANCEL_TEXT_RECOGNITION_COMMAND, { reader }).catch(() => undefined);
      },
    };
    return engine;
  };
}
