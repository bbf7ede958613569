// Pointer handling of the annotated image: a drag in draw mode becomes a manual mask.
// The handlers read the workspace at event time, so the same handlers serve every render.
import type { PointerEvent } from "react";
import { client_to_image_point, type Point } from "../redaction";
import type { WorkspaceStore } from "../workspace_state";
import { add_manual_rect } from "./editor_actions";
import { draft_rect, manual_rect_from_drag } from "./manual_rect";

export interface ManualDrawingHandlers {
  onPointerDown: (event: PointerEvent<HTMLElement>) => void;
  onPointerMove: (event: PointerEvent<HTMLElement>) => void;
  onPointerUp: (event: PointerEvent<HTMLElement>) => void;
  onPointerCancel: (event: PointerEvent<HTMLElement>) => void;
}

export function manual_drawing_handlers(store: WorkspaceStore): ManualDrawingHandlers {
  let anchor: Point | null = null;

  const toImagePoint = (event: PointerEvent<HTMLElement>): Point => {
    const { width, height } = store.get().imageSize;
    return client_to_image_point(
      event.clientX,
      event.clientY,
      event.currentTarget.getBoundingClientRect(),
      width,
      height,
    );
  };

  /** The anchor of the drag in progress; a new or removed image clears the draft and so ends the drag. */
  const dragAnchor = (): Point | null => {
    const { drawMode, draft } = store.get();
    if (!draft) anchor = null;
    return drawMode ? anchor : null;
  };

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    const { drawMode, imageSize } = store.get();
    if (!drawMode || imageSize.width <= 0 || imageSize.height <= 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    const point = toImagePoint(event);
    anchor = point;
    store.update({ draft: draft_rect(point, point) });
  };

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const start = dragAnchor();
    if (start) store.update({ draft: draft_rect(start, toImagePoint(event)) });
  };

  const finish = (event: PointerEvent<HTMLElement>) => {
    const start = dragAnchor();
    if (!start) return;
    const rect = manual_rect_from_drag(start, toImagePoint(event));
    anchor = null;
    store.update({ draft: null });
    if (rect) add_manual_rect(store, rect);
  };

  return { onPointerDown, onPointerMove, onPointerUp: finish, onPointerCancel: finish };
}
