// Masks: the record every part of the workspace shares, the geometry that turns a
// finding box into a mask, clamping for drawing, and the pointer-mapping helpers.
import { CREDENTIAL_CATEGORIES, type FindingCategory, type ImageRect } from "../detection/findings";

export interface RedactionRect {
  /** `detection-<finding id>`, `manual-<uuid>`, or `draft` while drawing. */
  id: string;
  source: "detection" | "manual";
  detectionId?: string;
  automatic?: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
}

export type MaskPaddingKind = "region" | "credential" | "text";

export interface Point {
  x: number;
  y: number;
}

export interface DisplayedRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function clamp_value(value: number, min: number, max: number): number {
  return Math.min(Math.max(min, value), max);
}

/** The box grown by the paddings, clamped to the image, edges rounded outwards. */
export function expand_box(
  box: ImageRect,
  imageWidth: number,
  imageHeight: number,
  padX: number,
  padY: number,
): ImageRect {
  const left = Math.floor(clamp_value(box.x - padX, 0, imageWidth));
  const top = Math.floor(clamp_value(box.y - padY, 0, imageHeight));
  const right = Math.ceil(clamp_value(box.x + box.width + padX, 0, imageWidth));
  const bottom = Math.ceil(clamp_value(box.y + box.height + padY, 0, imageHeight));
  return { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

/** The padding kind of a mask the user asks for, from the finding's categories. */
export function mask_padding_kind(categories: readonly FindingCategory[]): MaskPaddingKind {
  if (categories.includes("visual_code")) return "region";
  if (categories.includes("edge_text")) return "text";
  if (categories.some((category) => CREDENTIAL_CATEGORIES.includes(category))) return "credential";
  return "text";
}

/** The mask rectangle (whole pixels inside the image) for a finding box. */
export function mask_for_finding(
  box: ImageRect,
  imageWidth: number,
  imageHeight: number,
  atEdge = false,
  kind: MaskPaddingKind = "text",
): ImageRect {
  if (kind === "region") return expand_box(box, imageWidth, imageHeight, 2, 2);
  const padLeft = kind === "credential" ? 1 : 2;
  const padV = Math.max(1, Math.ceil(0.1 * box.height));
  let left = box.x - padLeft;
  let top = box.y - padV;
  let right = box.x + box.width + 2;
  let bottom = box.y + box.height + padV;
  if (atEdge) {
    const snapX = Math.max(4, Math.ceil(0.01 * imageWidth));
    const snapY = Math.max(padV, Math.ceil(0.004 * imageHeight));
    if (box.x <= snapX) left = 0;
    if (box.x + box.width >= imageWidth - snapX) right = imageWidth;
    if (box.y <= snapY) top = 0;
    if (box.y + box.height >= imageHeight - snapY) bottom = imageHeight;
  }
  return expand_box({ x: left, y: top, width: right - left, height: bottom - top }, imageWidth, imageHeight, 0, 0);
}

/** The whole-pixel part of a mask inside the image, or null when nothing is left. */
export function clamp_mask_to_image(mask: ImageRect, imageWidth: number, imageHeight: number): ImageRect | null {
  const values = [mask.x, mask.y, mask.width, mask.height, imageWidth, imageHeight];
  if (!values.every(Number.isFinite)) return null;
  if (mask.width <= 0 || mask.height <= 0 || imageWidth <= 0 || imageHeight <= 0) return null;
  const left = Math.floor(clamp_value(mask.x, 0, imageWidth));
  const top = Math.floor(clamp_value(mask.y, 0, imageHeight));
  const right = Math.ceil(clamp_value(mask.x + mask.width, 0, imageWidth));
  const bottom = Math.ceil(clamp_value(mask.y + mask.height, 0, imageHeight));
  if (right <= left || bottom <= top) return null;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** A pointer position in client coordinates as a point in image pixels (not rounded). */
export function client_to_image_point(
  clientX: number,
  clientY: number,
  displayed: DisplayedRect,
  imageWidth: number,
  imageHeight: number,
): Point {
  if (displayed.width <= 0 || displayed.height <= 0 || imageWidth <= 0 || imageHeight <= 0) return { x: 0, y: 0 };
  return {
    x: clamp_value(((clientX - displayed.left) * imageWidth) / displayed.width, 0, imageWidth),
    y: clamp_value(((clientY - displayed.top) * imageHeight) / displayed.height, 0, imageHeight),
  };
}

export function rect_from_points(a: Point, b: Point): ImageRect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
}
