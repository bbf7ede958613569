// Test page for the real engines in a browser: exposes the scan stages on `window`.
import { scan_visual_codes } from "../codes/scan_visual_codes";
import { decode_image, type DecodedImage } from "../decoded_image";
import { fit_face_scan_size } from "../faces/face_geometry";
import type { FaceScanMessage } from "../faces/face_scan_protocol";
import { run_faces_on_page } from "../faces/run_faces_on_page";
import { scan_faces } from "../faces/scan_faces";
import { createOcrEngine } from "../ocr/ocr_engine";
import { recognize_screenshot_text } from "../ocr/recognize_screenshot_text";
import { draw_scaled } from "../scan/scaled_pixels";

function blob_of(base64: string): Blob {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  return new Blob([bytes], { type: "image/png" });
}

/** Runs a stage on the decoded fixture and releases the bitmap afterwards. */
async function with_image<T>(png: string, run: (image: DecodedImage) => Promise<T>): Promise<T> {
  const image = await decode_image(blob_of(png));
  try {
    return await run(image);
  } finally {
    image.bitmap.close();
  }
}

async function base64_of(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

export interface Piece {
  png: string;
  x: number;
  y: number;
  invert?: boolean;
}

const harness = {
  /** A white screenshot with monospace text lines and pasted images. */
  async compose(width: number, height: number, lines: string[], pieces: Piece[] = [], background = "#ffffff") {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d")!;
    context.fillStyle = background;
    context.fillRect(0, 0, width, height);
    context.fillStyle = "#1a1a1a";
    context.font = "20px 'DejaVu Sans Mono', monospace";
    context.textBaseline = "top";
    lines.forEach((line, i) => context.fillText(line, 40, 40 + i * 36));
    for (const piece of pieces) {
      const bitmap = await createImageBitmap(blob_of(piece.png));
      context.drawImage(bitmap, piece.x, piece.y);
      if (piece.invert) {
        const data = context.getImageData(piece.x, piece.y, bitmap.width, bitmap.height);
        for (let i = 0; i < data.data.length; i += 4) {
          data.data[i] = 255 - data.data[i];
          data.data[i + 1] = 255 - data.data[i + 1];
          data.data[i + 2] = 255 - data.data[i + 2];
        }
        context.putImageData(data, piece.x, piece.y);
      }
    }
    const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), "image/png"));
    return base64_of(blob);
  },
  /** One image (any format the engine reads, base64) read by a fresh page engine, as it stands. */
  async read(file: string) {
    const engine = await createOcrEngine(() => undefined);
    try {
      return await engine.recognize(blob_of(file));
    } finally {
      await engine.terminate();
    }
  },
  async ocr(png: string) {
    const progress: string[] = [];
    const result = await with_image(png, (image) =>
      recognize_screenshot_text(image, (record) => progress.push(record.status)),
    );
    return { result, progress };
  },
  /** Cancels the OCR once the engine reports its first progress; gives the error and the delay. */
  async cancelOcr(png: string) {
    const controller = new AbortController();
    const started = performance.now();
    let abortedAt = 0;
    try {
      await with_image(png, (image) =>
        recognize_screenshot_text(
          image,
          () => {
            if (!controller.signal.aborted) {
              abortedAt = performance.now();
              controller.abort();
            }
          },
          controller.signal,
        ),
      );
      return { error: "", settleMs: 0 };
    } catch (error) {
      return { error: (error as Error).message, settleMs: performance.now() - (abortedAt || started) };
    }
  },
  async codes(png: string) {
    return with_image(png, (image) => scan_visual_codes(image));
  },
  async faces(png: string) {
    const progress: string[] = [];
    const findings = await with_image(png, (image) => scan_faces(image, (text) => progress.push(text)));
    return { findings, progress };
  },
  /** The page-thread route the desktop program takes when its workers have no WebGL. */
  async facesOnPage(png: string) {
    const bitmap = await createImageBitmap(blob_of(png));
    const size = fit_face_scan_size(bitmap.width, bitmap.height);
    const pixels = draw_scaled(bitmap, size)!.pixels;
    const messages: FaceScanMessage[] = [];
    await run_faces_on_page(
      { rgba: pixels.data.buffer as ArrayBuffer, width: size.width, height: size.height },
      (message) => messages.push(message),
      () => false,
    );
    return messages;
  },
  async errorOf(run: () => Promise<unknown>) {
    try {
      await run();
      return "";
    } catch (error) {
      return (error as Error).message;
    }
  },
  blobOf: blob_of,
};

Object.assign(window, { harness });
export type Harness = typeof harness;
