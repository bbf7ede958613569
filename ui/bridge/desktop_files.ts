// The page's helpers for the desktop outside the program's own commands: choosing, reading
// and saving image files, opening or revealing a saved file, and clipboard images. Each
// desktop-only helper checks the mode first; in the browser preview it answers null or
// refuses with its message.
import { invoke_command, is_desktop_app } from "./desktop_bridge";

const IMAGE_TYPES: Readonly<Record<string, string>> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface ExportDestination {
  id: string;
  label: string;
  availability: string;
  send: (blob: Blob) => Promise<void>;
}

/** The MIME type of the name's last dot-separated piece, or null. */
export function mime_type_for_path(path: string): string | null {
  const pieces = path.split(".");
  return IMAGE_TYPES[pieces[pieces.length - 1].toLowerCase()] ?? null;
}

/** The part after the last "/" or "\\"; "screenshot.png" when that part is empty. */
export function file_name_of_path(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  return name === "" ? "screenshot.png" : name;
}

function as_bytes(reply: unknown): Uint8Array {
  if (reply instanceof Uint8Array) return reply;
  if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
  if (Array.isArray(reply)) return Uint8Array.from(reply as number[]);
  throw new Error("The desktop app sent no file contents.");
}

function blob_bytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the image."));
    reader.readAsArrayBuffer(blob);
  });
}

export async function read_screenshot_file(path: string): Promise<File> {
  if (!is_desktop_app()) throw new Error("Desktop file access is only available in the Snapveil desktop app.");
  const name = file_name_of_path(path);
  const type = mime_type_for_path(name);
  if (!type) throw new Error("Choose a PNG, JPEG, or WebP screenshot.");
  const bytes = as_bytes(await invoke_command("fs:read_file", { path }));
  return new File([bytes as BlobPart], name, { type });
}

export async function choose_screenshot_file(): Promise<File | null> {
  if (!is_desktop_app()) return null;
  const chosen = await invoke_command<string | string[] | null>("dialog:open", {
    title: "Choose a screenshot",
    multiple: false,
    directory: false,
    filters: [{ name: "Screenshots", extensions: ["png", "jpg", "jpeg", "webp"] }] satisfies DialogFilter[],
  });
  if (typeof chosen !== "string" || chosen === "") return null;
  return read_screenshot_file(chosen);
}

/** Saves the PNG where the user chooses; the path, or null when the dialog was cancelled. */
export async function save_png_with_dialog(png: Blob, defaultName: string): Promise<string | null> {
  if (!is_desktop_app()) return null;
  const path = await invoke_command<string | null>("dialog:save", {
    title: "Save redacted screenshot",
    defaultPath: defaultName,
    filters: [{ name: "PNG image", extensions: ["png"] }] satisfies DialogFilter[],
  });
  if (!path) return null;
  const body = await blob_bytes(png);
  await invoke_command("fs:write_file", { path }, { body });
  return path;
}

export async function open_saved_file(path: string): Promise<void> {
  if (!is_desktop_app()) throw new Error("Opening saved files is available only in the Snapveil desktop app.");
  await invoke_command("opener:open_path", { path });
}

export async function reveal_saved_file(path: string): Promise<void> {
  if (!is_desktop_app()) throw new Error("Showing saved files is available only in the Snapveil desktop app.");
  await invoke_command("opener:reveal_item_in_dir", { paths: [path] });
}

export interface PixelSize {
  width: number;
  height: number;
}

/** How the workspace takes a clipboard image. */
export interface ClipboardImageIntake {
  /** The message refusing an image of the size its header states, or null when the size is acceptable. */
  refuseSize: (size: PixelSize) => string | null;
  /** The encoded image as PNG; rejects with `ClipboardImageRefused` for an image the checks refuse. */
  toPng: (encoded: Uint8Array) => Promise<Blob>;
}

/** A clipboard image refused by the intake's checks, with the intake's message. */
export class ClipboardImageRefused extends Error {}

/**
 * The clipboard's image as "clipboard-screenshot.png"; rejects with the clipboard's text
 * when it holds none, and with `ClipboardImageRefused` when the intake refuses its stated
 * size (before its bytes are moved) or its data.
 */
export async function read_clipboard_screenshot(intake: ClipboardImageIntake): Promise<File | null> {
  if (!is_desktop_app()) return null;
  const image = await invoke_command<number>("clipboard:read_image");
  try {
    const size = await invoke_command<PixelSize>("image:size", { rid: image });
    const refusal = intake.refuseSize(size);
    if (refusal !== null) throw new ClipboardImageRefused(refusal);
    const png = await intake.toPng(as_bytes(await invoke_command("image:bytes", { rid: image })));
    return new File([png], "clipboard-screenshot.png", { type: "image/png" });
  } finally {
    await invoke_command("resources:close", { rid: image }).catch(() => undefined);
  }
}

export async function write_png_to_clipboard(png: Blob): Promise<void> {
  if (is_desktop_app()) {
    const body = await blob_bytes(png);
    const image = await invoke_command<number>("image:from_bytes", {}, { body });
    try {
      await invoke_command("clipboard:write_image", { rid: image });
    } finally {
      await invoke_command("resources:close", { rid: image }).catch(() => undefined);
    }
    return;
  }
  const clipboard = globalThis.navigator?.clipboard;
  if (typeof clipboard?.write !== "function" || typeof globalThis.ClipboardItem !== "function") {
    throw new Error(
      "Image clipboard writing is not supported in this browser. Use the desktop app or download the PNG.",
    );
  }
  await clipboard.write([new ClipboardItem({ "image/png": png })]);
}

export async function copy_png_to_clipboard(blob: Blob, send: (blob: Blob) => Promise<void>): Promise<void> {
  if (blob.type !== "image/png") throw new Error("Only a flattened PNG can be copied.");
  await send(blob);
}

export const CLIPBOARD_DESTINATION: Readonly<ExportDestination> = Object.freeze({
  id: "system-clipboard",
  label: "System clipboard",
  availability: "all-platforms",
  send: write_png_to_clipboard,
});
