// Shared image preparation of the scan stages: fitting a size under a limit and reading
// a decoded bitmap's pixels at that size from a canvas of the page.

export interface PixelSize {
  width: number;
  height: number;
}

/** Each side times `scale`, rounded, at least 1. */
export function scaled_size(width: number, height: number, scale: number): PixelSize {
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** Scales so the longer side is at most `maxSide` (never enlarges); each side rounded, at least 1. */
export function fit_within(width: number, height: number, maxSide: number): PixelSize {
  return scaled_size(width, height, Math.min(1, maxSide / Math.max(width, height)));
}

export interface ScaledCanvas {
  canvas: HTMLCanvasElement;
  context: CanvasRenderingContext2D;
  pixels: ImageData;
}

/** Draws `bitmap` scaled to `size` on a new canvas set up for read-back; undefined without a 2-D context. */
export function draw_scaled(bitmap: ImageBitmap, size: PixelSize): ScaledCanvas | undefined {
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) return undefined;
  context.drawImage(bitmap, 0, 0, size.width, size.height);
  return { canvas, context, pixels: context.getImageData(0, 0, size.width, size.height) };
}

/** Encodes a canvas as PNG; undefined when the encoder gives nothing. */
export function canvas_to_png(canvas: HTMLCanvasElement): Promise<Blob | undefined> {
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob ?? undefined), "image/png"));
}
