// Page-side helpers of the pixel tests: makes source images, runs the real flattening
// and Beautify code, and reads the results back as raw RGBA.
import type { ImageRect } from "../../detection/findings";
import { beautify_preset_copy, layout_beautified_canvas, render_beautified_png, type BeautifyOptions } from "../../workspace/beautify";
import { flatten_redactions_to_png } from "../../workspace/flatten";
import { decode_image } from "../../detection/decoded_image";
import { probe_image_file, type ProbeResult } from "../../workspace/image_probe";

export interface Pixels {
  width: number;
  height: number;
  data: number[];
}

async function to_image_data(blob: Blob): Promise<ImageData> {
  const bitmap = await createImageBitmap(blob, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext("2d")!;
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

async function to_pixels(blob: Blob): Promise<Pixels> {
  const image = await to_image_data(blob);
  return { width: image.width, height: image.height, data: Array.from(image.data) };
}

/** A deterministic, noisy PNG; `transparentBelow` makes every row from there on fully transparent. */
async function noise_png(width: number, height: number, transparentBelow = height): Promise<Blob> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d")!;
  const image = context.createImageData(width, height);
  let seed = 7;
  for (let i = 0; i < width * height; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const row = Math.floor(i / width);
    image.data[i * 4] = seed & 255;
    image.data[i * 4 + 1] = (seed >>> 8) & 255;
    image.data[i * 4 + 2] = (seed >>> 16) & 255;
    image.data[i * 4 + 3] = row >= transparentBelow ? 0 : 255;
  }
  context.putImageData(image, 0, 0);
  return canvas.convertToBlob({ type: "image/png" });
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** The PNG with a tEXt chunk inserted right after IHDR. */
async function with_text_chunk(png: Blob, keyword: string, text: string): Promise<Blob> {
  const bytes = new Uint8Array(await png.arrayBuffer());
  const body = new TextEncoder().encode(`tEXt${keyword}\0${text}`);
  const chunk = new Uint8Array(body.length + 8);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, body.length - 4);
  chunk.set(body, 4);
  view.setUint32(body.length + 4, crc32(body));
  const ihdrEnd = 8 + 25;
  return new Blob([bytes.slice(0, ihdrEnd), chunk, bytes.slice(ihdrEnd)], { type: "image/png" });
}

async function bytes_text(blob: Blob): Promise<string> {
  return String.fromCharCode(...new Uint8Array(await blob.arrayBuffer()));
}

const api = {
  async flatten_noise(width: number, height: number, masks: ImageRect[], transparentBelow?: number) {
    const source = await noise_png(width, height, transparentBelow);
    const output = await flatten_redactions_to_png(await decode_image(source), masks);
    return { type: output.type, source: await to_pixels(source), output: await to_pixels(output) };
  },

  async flatten_with_metadata(secret: string) {
    const source = await with_text_chunk(await noise_png(32, 16), "Comment", secret);
    const output = await flatten_redactions_to_png(await decode_image(source), [{ x: 2, y: 2, width: 4, height: 4 }]);
    const pixels = await to_pixels(output);
    return { sourceHasSecret: (await bytes_text(source)).includes(secret), outputText: await bytes_text(output), width: pixels.width, height: pixels.height };
  },

  /**
   * A wide grey screenshot with bright green secrets that each fill a mask exactly;
   * rendered with a preset whose layout scales it to about one half.
   */
  async beautify_secret(presetId: Parameters<typeof beautify_preset_copy>[0]) {
    const width = 16000;
    const height = 400;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#808080";
    context.fillRect(0, 0, width, height);
    const masks: ImageRect[] = [];
    for (let i = 0; i < 40; i++) {
      const mask = { x: 101 + i * 397, y: 37 + (i % 7) * 41, width: 61 + (i % 5), height: 9 + (i % 4) };
      context.fillStyle = "#00ff00";
      context.fillRect(mask.x, mask.y, mask.width, mask.height);
      masks.push(mask);
    }
    const source = await canvas.convertToBlob({ type: "image/png" });
    const options: BeautifyOptions = beautify_preset_copy(presetId);
    const layout = layout_beautified_canvas(width, height, options);
    const output = await to_image_data(await render_beautified_png(await decode_image(source), masks, options));
    let worstGreen = -255;
    for (let i = 0; i < output.data.length; i += 4) {
      const [r, g, b] = [output.data[i], output.data[i + 1], output.data[i + 2]];
      worstGreen = Math.max(worstGreen, g - Math.max(r, b));
    }
    return { scale: layout.scale, width: output.width, height: output.height, worstGreen };
  },

  /** A 200 x 100 white screenshot, a mask over its top-left corner, rendered at scale 1. */
  async beautify_corner(presetId: Parameters<typeof beautify_preset_copy>[0]) {
    const canvas = new OffscreenCanvas(200, 100);
    const context = canvas.getContext("2d")!;
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, 200, 100);
    const source = await canvas.convertToBlob({ type: "image/png" });
    const options = { ...beautify_preset_copy(presetId), shadow: false, cornerRadius: 30 };
    const layout = layout_beautified_canvas(200, 100, options);
    const output = await to_pixels(await render_beautified_png(await decode_image(source), [{ x: 0, y: 0, width: 60, height: 40 }], options));
    return { layout, output };
  },

  async probe(kind: "complete" | "truncated" | "zero-width" | "huge" | "jpeg" | "webp") {
    return probe_outcome(await probe_bytes(kind));
  },
};

/** The probe's answer as the test reads it: the decoded size, the bitmap released. */
function probe_outcome(result: ProbeResult) {
  if (!result.ok) return result;
  result.image.bitmap.close();
  return { ok: true, dimensions: { width: result.image.width, height: result.image.height } };
}

async function probe_bytes(kind: "complete" | "truncated" | "zero-width" | "huge" | "jpeg" | "webp"): Promise<ProbeResult> {
  if (kind === "jpeg" || kind === "webp") {
    const canvas = new OffscreenCanvas(64, 48);
    canvas.getContext("2d")!.fillRect(0, 0, 10, 10);
    return probe_image_file(await canvas.convertToBlob({ type: `image/${kind}` }));
  }
  const png = new Uint8Array(await (await noise_png(64, 48)).arrayBuffer());
  let bytes = png;
  if (kind === "truncated") bytes = png.slice(0, Math.floor(png.length * 0.9));
  if (kind === "zero-width" || kind === "huge") {
    bytes = png.slice();
    const view = new DataView(bytes.buffer);
    view.setUint32(16, kind === "huge" ? 60000 : 0);
    view.setUint32(20, kind === "huge" ? 60000 : 48);
    view.setUint32(29, crc32(bytes.slice(12, 29)));
  }
  return probe_image_file(new Blob([bytes], { type: "image/png" }));
}

declare global {
  interface Window {
    snapveilPixels: typeof api;
  }
}
window.snapveilPixels = api;
