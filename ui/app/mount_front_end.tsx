// The page's entry: a capture overlay or the main application, chosen from the address.
import { StrictMode, type ReactElement } from "react";
import { createRoot } from "react-dom/client";
import { AppShell } from "./app_shell";
import { CaptureOverlayPage } from "../overlay/capture_overlay_page";

/**
 * The display number of an overlay window: the first `overlay` query parameter read with
 * the page's standard number conversion (blank gives 0; 0x, 0o and 0b forms), when it is a
 * whole number of at least 0; otherwise null (the main application).
 */
export function overlay_index_of(search: string): number | null {
  const value = new URLSearchParams(search).get("overlay");
  if (value === null) return null;
  const index = Number(value);
  return Number.isInteger(index) && index >= 0 ? index : null;
}

/** The one top-level component for the page address. */
export function front_end_for(search: string): ReactElement {
  const index = overlay_index_of(search);
  return index === null ? <AppShell /> : <CaptureOverlayPage monitorIndex={index} />;
}

export function mount_front_end(): void {
  createRoot(document.getElementById("root")!).render(<StrictMode>{front_end_for(window.location.search)}</StrictMode>);
}
