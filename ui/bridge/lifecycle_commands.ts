// Wrappers of the lifecycle and capture commands that the main page uses, each with
// its answer in the plain browser preview.
import { invoke_command, is_desktop_app } from "./desktop_bridge";

export interface DesktopSettings {
  captureHotkey: string;
  closeToTray: boolean;
  minimizeToTray: boolean;
  launchAtStartup: boolean;
}

export interface ShortcutStatus {
  shortcut: string;
  registered: boolean;
  error: string | null;
}

export interface LifecycleSnapshot {
  settings: DesktopSettings;
  shortcutStatus: ShortcutStatus;
  startupSupported: boolean;
}

export const DEFAULT_CAPTURE_HOTKEY = "Ctrl+Shift+F10";

export const DEFAULT_DESKTOP_SETTINGS: Readonly<DesktopSettings> = Object.freeze({
  captureHotkey: DEFAULT_CAPTURE_HOTKEY,
  closeToTray: true,
  minimizeToTray: false,
  launchAtStartup: false,
});

/** The snapshot the page starts from, and the browser preview's lifecycle state. */
export function default_lifecycle_snapshot(): LifecycleSnapshot {
  return {
    settings: { ...DEFAULT_DESKTOP_SETTINGS },
    shortcutStatus: { shortcut: DEFAULT_CAPTURE_HOTKEY, registered: false, error: null },
    startupSupported: false,
  };
}

export async function fetch_lifecycle_state(): Promise<LifecycleSnapshot> {
  if (!is_desktop_app()) return default_lifecycle_snapshot();
  return invoke_command<LifecycleSnapshot>("desktop_lifecycle_state");
}

export async function request_settings_update(settings: DesktopSettings): Promise<LifecycleSnapshot> {
  if (!is_desktop_app()) throw new Error("Desktop settings are available only in the Snapveil desktop app.");
  return invoke_command<LifecycleSnapshot>("update_desktop_settings", { settings });
}

export async function request_region_capture(): Promise<void> {
  if (!is_desktop_app()) throw new Error("Screen capture is available only in the Snapveil desktop app.");
  await invoke_command("trigger_region_capture");
}

function reply_bytes(reply: unknown): Uint8Array | null {
  if (reply instanceof Uint8Array) return reply;
  if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
  if (Array.isArray(reply)) return Uint8Array.from(reply as number[]);
  return null;
}

/** The pending captured region as "Snapveil-capture-<ms>.png", or null when none waits. */
export async function take_pending_capture_file(now: () => number = Date.now): Promise<File | null> {
  if (!is_desktop_app()) return null;
  const bytes = reply_bytes(await invoke_command<unknown>("take_pending_capture"));
  if (!bytes || bytes.length === 0) return null;
  return new File([bytes as BlobPart], `Snapveil-capture-${now()}.png`, { type: "image/png" });
}

/**
 * Tells the program whether the main page holds anything (an image, an open dialog, the
 * console) and whether that is an image: once a page that held an image holds nothing and
 * the window stays out of sight, the program loads its pages afresh to give back memory.
 */
export async function report_page_holding(holding: boolean, image: boolean): Promise<void> {
  if (!is_desktop_app()) return;
  await invoke_command("report_page_holding", { holding, image });
}

export async function request_exit(): Promise<void> {
  if (!is_desktop_app()) return;
  await invoke_command("exit_application");
}
