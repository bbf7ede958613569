// Pointer handling of the annotated image: a drag in draw mode becomes a manual mask.
import { useRef, type PointerEvent } from "react";
import { client_to_image_point, type Point, type RedactionRect } from "../redaction";
import { draft_rect, manual_rect_from_drag } from "./manual_rect";

export interface ManualDrawingOptions {
  drawMode: boolean;
  imageWidth: number;
  imageHeight: number;
  /** The rectangle being drawn; whoever owns it clears it when the image changes, which ends the drag. */
  getDraft: () => RedactionRect | null;
  setDraft: (draft: RedactionRect | null) => void;
  onAdd: (rect: RedactionRect) => void;
}

export function useManualDrawing({ drawMode, imageWidth, imageHeight, getDraft, setDraft, onAdd }: ManualDrawingOptions) {
  const anchor = useRef<Point | null>(null);

  const to_image_point = (event: PointerEvent<HTMLElement>): Point =>
    client_to_image_point(
      event.clientX,
      event.clientY,
      event.currentTarget.getBoundingClientRect(),
      imageWidth,
      imageHeight,
    );

  /** The anchor of the drag in progress; a drag whose draft was cleared from outside is over. */
  const drag_anchor = (): Point | null => {
    if (anchor.current && !getDraft()) anchor.current = null;
    return anchor.current;
  };

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    if (!drawMode || imageWidth <= 0 || imageHeight <= 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    const point = to_image_point(event);
    anchor.current = point;
    setDraft(draft_rect(point, point));
  };

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const start = drag_anchor();
    if (!drawMode || !start) return;
    setDraft(draft_rect(start, to_image_point(event)));
  };

  const finish = (event: PointerEvent<HTMLElement>) => {
    const start = drag_anchor();
    if (!drawMode || !start) return;
    const rect = manual_rect_from_drag(start, to_image_point(event));
    anchor.current = null;
    setDraft(null);
    if (rect) onAdd(rect);
  };

  return { onPointerDown, onPointerMove, onPointerUp: finish, onPointerCancel: finish };
}
