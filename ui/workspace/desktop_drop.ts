// Files dropped on the main window of the desktop program. The shell takes file drags
// away from the page and reports them as one native event to the main window, carrying
// `{ type, paths, position }`; the workspace highlights the workbench while a drag is over
// the window and opens the first dropped path.
import { useEffect } from "react";
import { ERROR_OBJECTS_ONLY, error_message_of, listen_event, type NativeEvent } from "../bridge/desktop_bridge";
import type { WorkspaceStore } from "./workspace_state";

/** The shell's drag-and-drop event; the native side sends it under the same name (kDragDropEvent). */
export const DESKTOP_DRAG_DROP_EVENT = "shell:drag-drop";

export type DesktopDragType = "enter" | "over" | "drop" | "leave";

export interface DesktopDragDrop {
  type: DesktopDragType;
  paths: string[];
  position: { x: number; y: number } | null;
}

export interface DesktopDropOptions {
  store: WorkspaceStore;
  /** Reads a dropped path into a screenshot file (`read_screenshot_file`). */
  readFile: (path: string) => Promise<File>;
}

/** "prefix: message" for an error object with a message, else the sentence "prefix.". */
function message_or(error: unknown, prefix: string): string {
  const message = error_message_of(error, "", ERROR_OBJECTS_ONLY);
  return message ? `${prefix}: ${message}` : `${prefix}.`;
}

/** Handles one drag-and-drop event of the shell; exported for the page's tests. */
export async function on_desktop_drag_drop(
  payload: DesktopDragDrop,
  { store, readFile }: DesktopDropOptions,
): Promise<void> {
  const dragging = payload?.type === "enter" || payload?.type === "over";
  if (store.get().isDragging !== dragging) store.update({ isDragging: dragging });
  if (payload?.type !== "drop") return;
  const path = Array.isArray(payload.paths) ? payload.paths[0] : undefined;
  if (typeof path !== "string" || path === "") return;
  // A file read after the account changed, or its failure, goes nowhere.
  const intake = store.begin_intake();
  try {
    await intake.add_screenshot(await readFile(path));
  } catch (error) {
    if (intake.current()) store.update({ pageError: message_or(error, "Could not read the dropped screenshot") });
  }
}

/**
 * Listens to the shell's drag-and-drop event while `enabled` (desktop program, sign-in
 * gate down). Released when it turns off or the page closes; a subscription that arrives
 * after that is released at once.
 */
export function useDesktopDrop({ store, readFile, enabled }: DesktopDropOptions & { enabled: boolean }): void {
  useEffect(() => {
    if (!enabled) return undefined;
    let active = true;
    let release: (() => void) | null = null;
    listen_event<DesktopDragDrop>(DESKTOP_DRAG_DROP_EVENT, (event: NativeEvent<DesktopDragDrop>) => {
      if (active) void on_desktop_drag_drop(event.payload, { store, readFile });
    }).then(
      (stop) => {
        if (active) release = stop;
        else stop();
      },
      (error: unknown) => {
        if (active) store.update({ pageError: message_or(error, "Desktop drag-and-drop is unavailable") });
      },
    );
    return () => {
      active = false;
      release?.();
    };
  }, [store, readFile, enabled]);
}
