// "Choose screenshot" in the desktop program: the native open dialog, its file added
// to the workspace; a failure is written to the page error line. A file chosen after the
// account changed, or its failure, goes nowhere.
import type { WorkspaceStore } from "./workspace_state";

export async function choose_screenshot(store: WorkspaceStore, chooseFile: () => Promise<File | null>): Promise<void> {
  const intake = store.begin_intake();
  try {
    const file = await chooseFile();
    if (file) await intake.add_screenshot(file);
  } catch (error) {
    const message =
      error instanceof Error && error.message
        ? `Could not open the screenshot: ${error.message}`
        : "Could not open the screenshot.";
    if (intake.current()) store.update({ pageError: message });
  }
}
