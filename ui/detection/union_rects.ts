import type { ImageRect } from "./findings";

/** The smallest box that contains both boxes. */
export function union_rect(a: ImageRect, b: ImageRect): ImageRect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return {
    x,
    y,
    width: Math.max(a.x + a.width, b.x + b.width) - x,
    height: Math.max(a.y + a.height, b.y + b.height) - y,
  };
}

/** The bounding box of all boxes, or `fallback` when there are none. */
export function union_of_rects(boxes: readonly ImageRect[], fallback: ImageRect): ImageRect {
  if (boxes.length === 0) return { ...fallback };
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const box of boxes) {
    left = Math.min(left, box.x);
    top = Math.min(top, box.y);
    right = Math.max(right, box.x + box.width);
    bottom = Math.max(bottom, box.y + box.height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}
