// Rectangles drawn by hand: the draft while dragging and the mask kept on release.
import { rect_from_points, type Point, type RedactionRect } from "../redaction";

/** Drags smaller than this many image pixels in either direction are dropped. */
export const MIN_MANUAL_SIDE = 2;

export function draft_rect(anchor: Point, point: Point): RedactionRect {
  return { id: "draft", source: "manual", ...rect_from_points(anchor, point) };
}

/** The mask a finished drag adds, or null when the drag is too small to mean anything. */
export function manual_rect_from_drag(
  anchor: Point,
  point: Point,
  newUuid: () => string = () => crypto.randomUUID(),
): RedactionRect | null {
  const rect = rect_from_points(anchor, point);
  if (rect.width < MIN_MANUAL_SIDE || rect.height < MIN_MANUAL_SIDE) return null;
  return { id: `manual-${newUuid()}`, source: "manual", ...rect };
}
