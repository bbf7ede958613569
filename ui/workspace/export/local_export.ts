// Saving one finished PNG on this machine: the save dialog in the desktop program, a
// download in the browser preview.

export interface LocalExportResult {
  completed: boolean;
  /** Where the desktop save dialog wrote the file. */
  path?: string;
}

export interface LocalExportTarget {
  isDesktop: () => boolean;
  /** Writes the whole PNG to a path the user chooses; null when the dialog was cancelled. */
  savePng: (png: Blob, defaultName: string) => Promise<string | null>;
  downloadPng: (png: Blob, name: string) => void;
}

export async function export_png_locally(
  png: Blob,
  name: string,
  target: LocalExportTarget,
): Promise<LocalExportResult> {
  if (!target.isDesktop()) {
    target.downloadPng(png, name);
    return { completed: true };
  }
  const path = await target.savePng(png, name);
  return path === null ? { completed: false } : { completed: true, path };
}

export const DOWNLOAD_URL_LIFETIME_MS = 1000;

/** Starts a browser download of the PNG through a temporary link. */
export function download_png(
  png: Blob,
  name: string,
  schedule: (run: () => void, delayMs: number) => void = (run, delayMs) => void setTimeout(run, delayMs),
): void {
  const url = URL.createObjectURL(png);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    schedule(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  }
}
