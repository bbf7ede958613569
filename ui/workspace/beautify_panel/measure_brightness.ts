// The screenshot's mean luminance (0..255), weighted by opacity, from a 48 x 48 thumbnail.
import type { DecodedImage } from "../../detection/decoded_image";
import { create_surface, release_surface } from "../canvas_surface";
import { DEFAULT_BRIGHTNESS } from "./design_suggestion";

const SAMPLE_SIDE = 48;

/** Mean luma of RGBA pixels weighted by alpha; the default when every pixel is transparent. */
export function weighted_luma(pixels: Uint8ClampedArray): number {
  let lumaSum = 0;
  let weightSum = 0;
  for (let i = 0; i < pixels.length; i += 4) {
    const weight = pixels[i + 3] / 255;
    lumaSum += (0.2126 * pixels[i] + 0.7152 * pixels[i + 1] + 0.0722 * pixels[i + 2]) * weight;
    weightSum += weight;
  }
  return weightSum > 0 ? lumaSum / weightSum : DEFAULT_BRIGHTNESS;
}

export async function measure_brightness(image: DecodedImage): Promise<number> {
  const surface = create_surface(SAMPLE_SIDE, SAMPLE_SIDE, { willReadFrequently: true });
  if (!surface) return DEFAULT_BRIGHTNESS;
  try {
    surface.context.drawImage(image.bitmap, 0, 0, SAMPLE_SIDE, SAMPLE_SIDE);
    return weighted_luma(surface.context.getImageData(0, 0, SAMPLE_SIDE, SAMPLE_SIDE).data);
  } finally {
    release_surface(surface.canvas);
  }
}
