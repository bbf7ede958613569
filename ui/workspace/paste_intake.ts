// Paste anywhere in the window: an image item replaces the screenshot; otherwise the
// paste proceeds as usual and, in the desktop program, the desktop clipboard image is
// tried, unless the paste targets an editable field or carries text. A desktop paste that
// fails says why under the workbench.
import { useEffect } from "react";
import { error_message_of } from "../bridge/desktop_bridge";
import { ClipboardImageRefused, type ClipboardImageIntake } from "../bridge/desktop_files";
import { paste_from_desktop_clipboard } from "../bridge/intake_workflows";
import { INVALID_DIMENSIONS_ERROR } from "./beautify";
import { clipboard_png } from "./clipboard_png";
import { dimensions_in_range } from "./image_probe";
import type { WorkspaceStore } from "./workspace_state";

export interface PasteIntakeOptions {
  store: WorkspaceStore;
  /** The sign-in gate; no paste intake while it is up. */
  accessRequired: boolean;
  /** The desktop clipboard image reader, given how the intake takes the image; null in the browser preview. */
  readDesktopClipboard: ((intake: ClipboardImageIntake) => Promise<File | null>) | null;
}

/** The intake's size limits before the clipboard image's bytes are fetched, then its checks on them. */
const CLIPBOARD_INTAKE: ClipboardImageIntake = {
  refuseSize: (size) => (dimensions_in_range(size) ? null : INVALID_DIMENSIONS_ERROR),
  toPng: clipboard_png,
};

/** The intake's own refusal as it stands; any other failure after "Could not paste the screenshot". */
function paste_failure(error: unknown): string {
  if (error instanceof ClipboardImageRefused) return error.message;
  const message = error_message_of(error, "");
  return message ? `Could not paste the screenshot: ${message}` : "Could not paste the screenshot.";
}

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
  // A read that ends after the account changed goes nowhere, its failure included.
  const intake = store.begin_intake();
  paste_from_desktop_clipboard(
    () => readDesktopClipboard(CLIPBOARD_INTAKE),
    (file) => intake.add_screenshot(file),
  ).catch((error: unknown) => {
    if (intake.current()) store.update({ pageError: paste_failure(error) });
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
