// Flattening: the source image with every mask burnt in as opaque black pixels, and
// its encoding as PNG. The Beautify renderer draws through the same routine.
import type { DecodedImage } from "../detection/decoded_image";
import type { ImageRect } from "../detection/findings";
import { create_surface, encode_png, release_surface, type Context2D } from "./canvas_surface";
import { clamp_mask_to_image } from "./redaction";

export const REDACTION_CANVAS_ERROR = "This browser could not create a redaction canvas.";
export const REDACTED_PNG_ERROR = "The redacted PNG could not be created.";

/** Draws the image into `destination` and fills every mask, scaled alike, in opaque black. */
export function draw_image_with_masks(
  context: Context2D,
  image: CanvasImageSource,
  imageWidth: number,
  imageHeight: number,
  destination: ImageRect,
  masks: readonly ImageRect[],
): void {
  context.save();
  try {
    context.globalAlpha = 1;
    context.globalCompositeOperation = "source-over";
    context.filter = "none";
    context.shadowColor = "transparent";
    context.drawImage(image, destination.x, destination.y, destination.width, destination.height);
    context.fillStyle = "#000000";
    const sx = destination.width / imageWidth;
    const sy = destination.height / imageHeight;
    for (const mask of masks) {
      const m = clamp_mask_to_image(mask, imageWidth, imageHeight);
      if (!m) continue;
      const left = Math.floor(destination.x + m.x * sx);
      const top = Math.floor(destination.y + m.y * sy);
      const right = Math.ceil(destination.x + (m.x + m.width) * sx);
      const bottom = Math.ceil(destination.y + (m.y + m.height) * sy);
      if (right > left && bottom > top) context.fillRect(left, top, right - left, bottom - top);
    }
  } finally {
    context.restore();
  }
}

/** Clears the canvas and draws the image with its masks at full size. */
export function flatten_into_canvas(
  context: Context2D,
  image: CanvasImageSource,
  imageWidth: number,
  imageHeight: number,
  masks: readonly ImageRect[],
): void {
  context.save();
  try {
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalAlpha = 1;
    context.globalCompositeOperation = "source-over";
    context.clearRect(0, 0, imageWidth, imageHeight);
    draw_image_with_masks(context, image, imageWidth, imageHeight, { x: 0, y: 0, width: imageWidth, height: imageHeight }, masks);
  } finally {
    context.restore();
  }
}

/** The decoded image with its masks written in, encoded afresh as PNG (no source metadata). */
export async function flatten_redactions_to_png(image: DecodedImage, masks: readonly ImageRect[]): Promise<Blob> {
  const surface = create_surface(image.width, image.height);
  if (!surface) throw new Error(REDACTION_CANVAS_ERROR);
  try {
    flatten_into_canvas(surface.context, image.bitmap, image.width, image.height, masks);
    const png = await encode_png(surface.canvas);
    if (!png) throw new Error(REDACTED_PNG_ERROR);
    return png;
  } finally {
    release_surface(surface.canvas);
  }
}
