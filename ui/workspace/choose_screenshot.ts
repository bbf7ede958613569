// "Choose screenshot" in the desktop program: the native open dialog, its file added
// to the workspace; a failure is written to the page error line.
import type { WorkspaceStore } from "./workspace_state";

export async function choose_screenshot(store: WorkspaceStore, chooseFile: () => Promise<File | null>): Promise<void> {
  try {
    const file = await chooseFile();
    if (file) await store.add_screenshot(file);
  } catch (error) {
    const message =
      error instanceof Error && error.message
        ? `Could not open the screenshot: ${error.message}`
        : "Could not open the screenshot.";
    store.update({ pageError: message });
  }
}
