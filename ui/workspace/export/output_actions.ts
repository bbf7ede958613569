// Export and copy of the redacted and the beautified PNG, and the actions on a saved file.
import { error_message_of } from "../../bridge/desktop_bridge";
import type { DecodedImage } from "../../detection/decoded_image";
import type { RedactionRect } from "../redaction";
import type { WorkspaceStore } from "../workspace_state";
import { export_png_locally, type LocalExportTarget } from "./local_export";
import { BEAUTIFIED_SUFFIX, REDACTED_SUFFIX, output_name } from "./output_name";

export const REDACTED_EXPORTED = "Flattened redacted PNG exported.";
export const REDACTED_COPIED = "Flattened redacted PNG copied to the clipboard.";
export const BEAUTIFIED_EXPORTED = "Beautified flattened PNG exported.";
export const BEAUTIFIED_COPIED = "Beautified flattened PNG copied to the clipboard.";
export const REDACTED_EXPORT_FAILED = "Could not create the redacted PNG.";
export const REDACTED_COPY_FAILED = "Could not copy the redacted PNG.";
export const BEAUTIFIED_EXPORT_FAILED = "Could not export the beautified PNG.";
export const BEAUTIFIED_COPY_FAILED = "Could not copy the beautified PNG.";

export interface OutputServices extends LocalExportTarget {
  flatten: (image: DecodedImage, masks: readonly RedactionRect[]) => Promise<Blob>;
  /** Puts a finished PNG on the clipboard of this machine. */
  copyPng: (png: Blob) => Promise<void>;
  openSaved: (path: string) => Promise<void>;
  revealSaved: (path: string) => Promise<void>;
}

export type SavedFileKind = "redacted" | "beautified";

function is_current(store: WorkspaceStore, file: File): boolean {
  return store.get().activeScreenshot?.file === file;
}

export async function export_redacted_png(store: WorkspaceStore, services: OutputServices): Promise<void> {
  const { activeScreenshot, redactions } = store.get();
  if (!activeScreenshot || redactions.length === 0) return;
  const file = activeScreenshot.file;
  store.update({ editorError: "", exportMessage: "", savedPath: null });
  try {
    const png = await services.flatten(activeScreenshot.image, redactions);
    const result = await export_png_locally(png, output_name(file.name, REDACTED_SUFFIX), services);
    if (!result.completed || !is_current(store, file)) return;
    store.update({ exportMessage: REDACTED_EXPORTED, savedPath: result.path ?? null });
  } catch (error) {
    if (is_current(store, file)) store.update({ editorError: error_message_of(error, REDACTED_EXPORT_FAILED) });
  }
}

export async function copy_redacted_png(store: WorkspaceStore, services: OutputServices): Promise<void> {
  const { activeScreenshot, redactions } = store.get();
  if (!activeScreenshot || redactions.length === 0) return;
  const file = activeScreenshot.file;
  store.update({ copyMessage: "" });
  try {
    await services.copyPng(await services.flatten(activeScreenshot.image, redactions));
    if (is_current(store, file)) store.update({ copyMessage: REDACTED_COPIED });
  } catch (error) {
    if (is_current(store, file)) store.update({ copyMessage: error_message_of(error, REDACTED_COPY_FAILED) });
  }
}

export async function export_beautified_png(store: WorkspaceStore, services: OutputServices): Promise<void> {
  const { activeScreenshot, beautifiedPng } = store.get();
  if (!activeScreenshot || !beautifiedPng) return;
  const file = activeScreenshot.file;
  store.update({ beautifyError: "", beautifyExportMessage: "", beautifySavedPath: null });
  try {
    const result = await export_png_locally(beautifiedPng, output_name(file.name, BEAUTIFIED_SUFFIX), services);
    if (!result.completed || !is_current(store, file)) return;
    store.update({ beautifyExportMessage: BEAUTIFIED_EXPORTED, beautifySavedPath: result.path ?? null });
  } catch (error) {
    if (is_current(store, file)) store.update({ beautifyError: error_message_of(error, BEAUTIFIED_EXPORT_FAILED) });
  }
}

export async function copy_beautified_png(store: WorkspaceStore, services: OutputServices): Promise<void> {
  const { activeScreenshot, beautifiedPng } = store.get();
  if (!activeScreenshot || !beautifiedPng) return;
  const file = activeScreenshot.file;
  store.update({ beautifyError: "", beautifyExportMessage: "" });
  try {
    await services.copyPng(beautifiedPng);
    if (is_current(store, file)) store.update({ beautifyExportMessage: BEAUTIFIED_COPIED });
  } catch (error) {
    if (is_current(store, file)) store.update({ beautifyError: error_message_of(error, BEAUTIFIED_COPY_FAILED) });
  }
}

/** "Open image" or "Show in folder" for one panel's saved file; a failure lands in that panel's error line. */
export async function act_on_saved_file(
  store: WorkspaceStore,
  services: OutputServices,
  kind: SavedFileKind,
  action: "open" | "reveal",
): Promise<void> {
  const state = store.get();
  const path = kind === "redacted" ? state.savedPath : state.beautifySavedPath;
  if (!path) return;
  try {
    await (action === "open" ? services.openSaved(path) : services.revealSaved(path));
  } catch (error) {
    const message = error_message_of(error, String(error));
    store.update(kind === "redacted" ? { editorError: message } : { beautifyError: message });
  }
}
