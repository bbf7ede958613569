// The page's one door to the native side: mode test, command calls, native events and
// the reading of failure messages. The shell marks its pages with a global flag and
// carries calls over the web view's script-message channel.

export interface InvokeOptions {
  /** Raw bytes sent as the call's body (clipboard and file writes). */
  body?: Uint8Array;
}

export interface NativeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type ReleaseListener = () => void;

interface DesktopShell {
  invoke(command: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: (event: NativeEvent) => void): Promise<ReleaseListener>;
}

declare global {
  interface Window {
    __SNAPVEIL_DESKTOP__?: DesktopShell;
  }
}

function desktop_shell(): DesktopShell {
  const shell = globalThis.window?.__SNAPVEIL_DESKTOP__;
  if (!shell) throw new Error("The Snapveil desktop bridge is not available.");
  return shell;
}

/** True inside a window of the desktop program, false in a plain browser. */
export function is_desktop_app(): boolean {
  return Boolean(globalThis.window?.__SNAPVEIL_DESKTOP__);
}

/** Calls a native command; JSON replies resolve decoded, raw replies as bytes. */
export async function invoke_command<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<T> {
  return desktop_shell().invoke(command, args, options) as Promise<T>;
}

/** Subscribes to a native event; resolves once the subscription is registered. */
export async function listen_event<T = unknown>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
): Promise<ReleaseListener> {
  return desktop_shell().listen(event, handler as (event: NativeEvent) => void);
}

export interface ErrorReading {
  /**
   * Whether a plain text counts as a message. Native commands reject with their text;
   * handlers that show only error objects' messages give their own sentence for those.
   */
  texts: boolean;
}

const READ_TEXTS: ErrorReading = { texts: true };
/** Reads only error objects: every other failure gives the fallback. */
export const ERROR_OBJECTS_ONLY: ErrorReading = { texts: false };

/** The message of an error object, a non-blank text trimmed (unless excluded), else the fallback. */
export function error_message_of(error: unknown, fallback: string, reading: ErrorReading = READ_TEXTS): string {
  if (error instanceof Error) return error.message ? error.message : fallback;
  if (reading.texts && typeof error === "string" && error.trim()) return error.trim();
  return fallback;
}
