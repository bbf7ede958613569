// The two small workflows that feed images into the workspace; their collaborators come in as arguments.

export type PickUpResult = "empty" | "queued" | "opened";

export interface PickUpCollaborators {
  takePendingCapture: () => Promise<File | null>;
  accessRequired: boolean;
  queueCapture: (file: File) => void;
  openInEditor: (file: File) => void;
}

/** Takes the pending capture and queues it behind the gate or opens it in the editor. */
export async function pick_up_pending_capture({
  takePendingCapture,
  accessRequired,
  queueCapture,
  openInEditor,
}: PickUpCollaborators): Promise<PickUpResult> {
  const file = await takePendingCapture();
  if (!file) return "empty";
  if (accessRequired) {
    queueCapture(file);
    return "queued";
  }
  openInEditor(file);
  return "opened";
}

/** Adds the desktop clipboard's image; false when the clipboard reader gives none. */
export async function paste_from_desktop_clipboard(
  readImage: () => Promise<File | null>,
  addScreenshot: (file: File) => unknown,
): Promise<boolean> {
  const file = await readImage();
  if (!file) return false;
  addScreenshot(file);
  return true;
}
