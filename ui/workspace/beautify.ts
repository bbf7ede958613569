// Beautify: presentation settings, their presets, the canvas layout with its size
// limits, and the rendering of the redacted screenshot onto its background as PNG.
import type { DecodedImage } from "../detection/decoded_image";
import type { ImageRect } from "../detection/findings";
import { create_surface, encode_png, release_surface, type Context2D } from "./canvas_surface";
import { draw_image_with_masks, flatten_into_canvas } from "./flatten";

export type BeautifyPresetId = "clean-light" | "clean-dark" | "minimal" | "gradient-studio" | "terminal-showcase";
export type BeautifyAspect = "auto" | "16:9" | "4:3" | "square";
export type BeautifyAlignment = "left" | "center" | "right";

export interface BeautifyOptions {
  preset: BeautifyPresetId;
  backgroundStart: string;
  backgroundEnd: string;
  transparent: boolean;
  gradient: boolean;
  padding: number;
  cornerRadius: number;
  shadow: boolean;
  aspect: BeautifyAspect;
  alignment: BeautifyAlignment;
}

export interface BeautifyLayout {
  width: number;
  height: number;
  image: ImageRect;
  scale: number;
}

export const BEAUTIFY_PRESET_NAMES: Readonly<Record<BeautifyPresetId, string>> = {
  "clean-light": "Clean Light",
  "clean-dark": "Clean Dark",
  minimal: "Minimal",
  "gradient-studio": "Gradient Studio",
  "terminal-showcase": "Terminal Showcase",
};

function preset(
  id: BeautifyPresetId,
  backgroundStart: string,
  backgroundEnd: string,
  transparent: boolean,
  gradient: boolean,
  padding: number,
  cornerRadius: number,
  shadow: boolean,
  aspect: BeautifyAspect,
): Readonly<BeautifyOptions> {
  return Object.freeze({ preset: id, backgroundStart, backgroundEnd, transparent, gradient, padding, cornerRadius, shadow, aspect, alignment: "center" });
}

export const BEAUTIFY_PRESETS: Readonly<Record<BeautifyPresetId, Readonly<BeautifyOptions>>> = Object.freeze({
  "clean-light": preset("clean-light", "#edf1f6", "#edf1f6", false, false, 40, 12, true, "auto"),
  "clean-dark": preset("clean-dark", "#171b24", "#171b24", false, false, 40, 12, true, "auto"),
  minimal: preset("minimal", "#ffffff", "#ffffff", true, false, 28, 0, false, "auto"),
  "gradient-studio": preset("gradient-studio", "#e6eaff", "#f3e6ef", false, true, 56, 16, true, "auto"),
  "terminal-showcase": preset("terminal-showcase", "#10141c", "#1d2632", false, true, 44, 8, true, "16:9"),
});

export const DEFAULT_BEAUTIFY_OPTIONS: Readonly<BeautifyOptions> = BEAUTIFY_PRESETS["clean-light"];

/** A fresh, editable copy of a preset. */
export function beautify_preset_copy(id: BeautifyPresetId): BeautifyOptions {
  return { ...BEAUTIFY_PRESETS[id] };
}

export const MAX_EXPORT_SIDE = 8192;
export const MAX_EXPORT_AREA = 24_000_000;

export const INVALID_DIMENSIONS_ERROR = "The screenshot dimensions are invalid.";
export const BEAUTIFY_CANVAS_ERROR = "Snapveil could not create the beautified export canvas.";
export const BEAUTIFIED_PNG_ERROR = "The beautified PNG could not be created.";

const MAX_PADDING = 180;

function aspect_ratio(aspect: string, baseWidth: number, baseHeight: number): number {
  if (aspect === "square") return 1;
  if (aspect === "4:3") return 4 / 3;
  if (aspect === "16:9") return 16 / 9;
  return baseWidth / baseHeight;
}

/** Canvas size and screenshot placement; throws on a screenshot without a usable size. */
export function layout_beautified_canvas(imageWidth: number, imageHeight: number, options: BeautifyOptions): BeautifyLayout {
  const valid = (side: number) => Number.isFinite(side) && side > 0;
  if (!valid(imageWidth) || !valid(imageHeight)) throw new Error(INVALID_DIMENSIONS_ERROR);
  const rawPadding = Number.isFinite(options.padding) ? Math.round(options.padding) : 0;
  const p = Math.min(MAX_PADDING, Math.max(0, rawPadding));
  const baseWidth = imageWidth + 2 * p;
  const baseHeight = imageHeight + 2 * p;
  const ratio = aspect_ratio(options.aspect, baseWidth, baseHeight);
  let width = baseWidth;
  let height = baseHeight;
  if (baseWidth / baseHeight < ratio) width = baseHeight * ratio;
  else height = baseWidth / ratio;
  const s = Math.min(1, MAX_EXPORT_SIDE / Math.max(width, height), Math.sqrt(MAX_EXPORT_AREA / (width * height)));
  const canvasWidth = Math.max(1, Math.floor(width * s));
  const canvasHeight = Math.max(1, Math.floor(height * s));
  const k = Math.min(s, (canvasWidth - 2 * p * s) / imageWidth, (canvasHeight - 2 * p * s) / imageHeight);
  const free = Math.max(0, canvasWidth - imageWidth * k - 2 * p * s);
  const offset = options.alignment === "left" ? 0 : options.alignment === "right" ? free : free / 2;
  return {
    width: canvasWidth,
    height: canvasHeight,
    image: {
      x: p * s + offset,
      y: Math.max(0, (canvasHeight - imageHeight * k) / 2),
      width: imageWidth * k,
      height: imageHeight * k,
    },
    scale: k,
  };
}

/** Traces (without filling) a closed rounded rectangle as a new path. */
export function trace_rounded_rect(context: Context2D, x: number, y: number, width: number, height: number, radius: number): void {
  const r = Math.min(Math.max(0, radius), width / 2, height / 2);
  context.beginPath();
  context.moveTo(x + r, y);
  context.lineTo(x + width - r, y);
  context.arcTo(x + width, y, x + width, y + r, r);
  context.lineTo(x + width, y + height - r);
  context.arcTo(x + width, y + height, x + width - r, y + height, r);
  context.lineTo(x + r, y + height);
  context.arcTo(x, y + height, x, y + height - r, r);
  context.lineTo(x, y + r);
  context.arcTo(x, y, x + r, y, r);
  context.closePath();
}

/** Shadow blur and vertical offset of the card, from the padding setting and the scale. */
export function beautify_shadow(padding: number, scale: number): { blur: number; offsetY: number } {
  return {
    blur: Math.min(34, Math.max(6, padding * scale * 0.35)),
    offsetY: Math.min(14, Math.max(3, padding * scale * 0.12)),
  };
}

/**
 * Draws the presentation into a canvas of the layout's size. When the screenshot is
 * scaled down, its masks are burnt in at full size first and the flattened picture is
 * scaled, so smoothing can only blend black mask pixels, never the pixels under a mask.
 */
export function draw_beautified(
  context: Context2D,
  image: CanvasImageSource,
  imageWidth: number,
  imageHeight: number,
  masks: readonly ImageRect[],
  options: BeautifyOptions,
  layout: BeautifyLayout,
): void {
  context.clearRect(0, 0, layout.width, layout.height);
  if (!options.transparent) {
    if (options.gradient) {
      const gradient = context.createLinearGradient(0, 0, layout.width, layout.height);
      gradient.addColorStop(0, options.backgroundStart);
      gradient.addColorStop(1, options.backgroundEnd);
      context.fillStyle = gradient;
    } else {
      context.fillStyle = options.backgroundStart;
    }
    context.fillRect(0, 0, layout.width, layout.height);
  }
  const scaledDown = layout.scale < 1;
  context.imageSmoothingEnabled = scaledDown;
  if (scaledDown) context.imageSmoothingQuality = "high";
  const card = layout.image;
  const radius = Math.max(0, options.cornerRadius) * layout.scale;
  if (options.shadow) {
    const { blur, offsetY } = beautify_shadow(options.padding, layout.scale);
    context.save();
    context.shadowColor = "rgba(10, 18, 30, 0.22)";
    context.shadowBlur = blur;
    context.shadowOffsetX = 0;
    context.shadowOffsetY = offsetY;
    context.fillStyle = "#ffffff";
    trace_rounded_rect(context, card.x, card.y, card.width, card.height, radius);
    context.fill();
    context.restore();
  }
  context.save();
  trace_rounded_rect(context, card.x, card.y, card.width, card.height, radius);
  context.clip();
  if (scaledDown) {
    const flat = create_surface(imageWidth, imageHeight);
    if (!flat) throw new Error(BEAUTIFY_CANVAS_ERROR);
    try {
      flatten_into_canvas(flat.context, image, imageWidth, imageHeight, masks);
      draw_image_with_masks(context, flat.canvas, imageWidth, imageHeight, card, masks);
    } finally {
      release_surface(flat.canvas);
    }
  } else {
    draw_image_with_masks(context, image, imageWidth, imageHeight, card, masks);
  }
  context.restore();
}

/** The decoded image rendered onto its Beautify canvas, encoded as PNG. */
export async function render_beautified_png(image: DecodedImage, masks: readonly ImageRect[], options: BeautifyOptions): Promise<Blob> {
  const layout = layout_beautified_canvas(image.width, image.height, options);
  const surface = create_surface(layout.width, layout.height, { alpha: options.transparent });
  if (!surface) throw new Error(BEAUTIFY_CANVAS_ERROR);
  try {
    draw_beautified(surface.context, image.bitmap, image.width, image.height, masks, options, layout);
    const png = await encode_png(surface.canvas);
    if (!png) throw new Error(BEAUTIFIED_PNG_ERROR);
    return png;
  } finally {
    release_surface(surface.canvas);
  }
}
