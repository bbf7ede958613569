import type { ImageRect } from "./findings";

/**
 * Intersection area over the smaller box's area: 1 when one box lies inside
 * the other, 0 when they only touch or when the smaller box has no area.
 */
export function overlap_ratio(a: ImageRect, b: ImageRect): number {
  const width = Math.max(0, Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x));
  const height = Math.max(0, Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y));
  const smaller = Math.min(a.width * a.height, b.width * b.height);
  return smaller > 0 ? (width * height) / smaller : 0;
}
