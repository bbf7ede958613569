// Paste anywhere in the window: an image item replaces the screenshot; otherwise the
// paste proceeds as usual and, in the desktop program, the desktop clipboard image is
// tried, unless the paste targets an editable field or carries text.
import { useEffect } from "react";
import { ClipboardImageRefused, type SizeRefusal } from "../bridge/desktop_files";
import { paste_from_desktop_clipboard } from "../bridge/intake_workflows";
import { INVALID_DIMENSIONS_ERROR } from "./beautify";
import { dimensions_in_range } from "./image_probe";
import type { WorkspaceStore } from "./workspace_state";

export interface PasteIntakeOptions {
  store: WorkspaceStore;
  /** The sign-in gate; no paste intake while it is up. */
  accessRequired: boolean;
  /** The desktop clipboard image reader, given the size test to apply before moving pixels; null in the browser preview. */
  readDesktopClipboard: ((refuse_size: SizeRefusal) => Promise<File | null>) | null;
}

/** The intake's size limits, applied to a desktop clipboard image before its pixels are fetched. */
const refuseClipboardSize: SizeRefusal = (size) => (dimensions_in_range(size) ? null : INVALID_DIMENSIONS_ERROR);

function is_editable_target(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select")) return true;
  const editable = target.closest("[contenteditable]");
  return Boolean(editable && editable.getAttribute("contenteditable") !== "false");
}

function first_image_file(data: DataTransfer | null): File | null {
  if (!data) return null;
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind === "file" && item.type.startsWith("image/")) {
      const file = item.getAsFile();
      if (file) return file;
    }
  }
  return null;
}

function carries_text(data: DataTransfer | null): boolean {
  if (!data) return false;
  return Array.from(data.types ?? []).some((type) => type.startsWith("text/"));
}

/** Handles one paste event; exported for the page's tests. */
export function on_paste(
  event: ClipboardEvent,
  { store, readDesktopClipboard }: Omit<PasteIntakeOptions, "accessRequired">,
): void {
  const image = first_image_file(event.clipboardData);
  if (image) {
    event.preventDefault();
    void store.add_screenshot(image);
    return;
  }
  if (!readDesktopClipboard || is_editable_target(event.target) || carries_text(event.clipboardData)) return;
  // Other failures of the desktop clipboard are ignored; a size the intake refuses is shown as its refusal.
  paste_from_desktop_clipboard(
    () => readDesktopClipboard(refuseClipboardSize),
    (file) => store.add_screenshot(file),
  ).catch((error: unknown) => {
    if (error instanceof ClipboardImageRefused) store.update({ pageError: error.message });
  });
}

export function usePasteIntake({ store, accessRequired, readDesktopClipboard }: PasteIntakeOptions): void {
  useEffect(() => {
    if (accessRequired) return undefined;
    const listener = (event: ClipboardEvent) => on_paste(event, { store, readDesktopClipboard });
    window.addEventListener("paste", listener);
    return () => window.removeEventListener("paste", listener);
  }, [store, accessRequired, readDesktopClipboard]);
}
