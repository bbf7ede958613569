// The desktop program's text reader: each pass's grey PGM copy goes to the program's
// native recognition (Debian's libtesseract with the page's own English data) and comes back
// as an `OcrResult` with boxes in pixels of that copy. Ending the reader while a pass is
// out cancels it natively; the scan never waits for the cancelled pass. The program makes
// its engine ready when asked ahead of a scan (an image was opened), so the first pass
// does not wait for the language data to load.
import { invoke_command } from "../../bridge/desktop_bridge";
import type { OcrResult } from "../findings";
import type { OcrEngine, OcrEngineFactory, OcrImage } from "./ocr_engine";

export const RECOGNIZE_TEXT_COMMAND = "recognize_text";
export const CANCEL_TEXT_RECOGNITION_COMMAND = "cancel_text_recognition";
export const PREPARE_TEXT_RECOGNITION_COMMAND = "prepare_text_recognition";

/** Sends a call to the program; the desktop bridge in the program, a fake in tests. */
export type NativeCall = (command: string, body?: OcrImage) => Promise<unknown>;

const desktopCall: NativeCall = async (command, body) =>
  invoke_command(
    command,
    {},
    body === undefined ? undefined : { body: body instanceof Blob ? new Uint8Array(await body.arrayBuffer()) : body },
  );

/** Asks the program to make its engine ready for the next scan; a failure is the first pass's to report. */
export function prepare_native_reader(call: NativeCall = desktopCall): void {
  call(PREPARE_TEXT_RECOGNITION_COMMAND).catch(() => undefined);
}

export function native_ocr_engine_factory(call: NativeCall = desktopCall): OcrEngineFactory {
  return async () => {
    let passesOut = 0;
    let ended = false;
    const engine: OcrEngine = {
      recognize: async (image) => {
        passesOut += 1;
        // A failure rejects with the program's plain message, as the page engine's do: the scan
        // shows its own text for an engine failure.
        try {
          return (await call(RECOGNIZE_TEXT_COMMAND, image)) as OcrResult;
        } finally {
          passesOut -= 1;
        }
      },
      terminate: async () => {
        if (ended) return;
        ended = true;
        if (passesOut > 0) await call(CANCEL_TEXT_RECOGNITION_COMMAND).catch(() => undefined);
      },
    };
    return engine;
  };
}
