// Desktop coordinates of the capture overlays: physical pixels of the virtual desktop,
// turned into CSS pixels of one overlay window by its display's origin and scale.

export interface SelectionRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface OverlayMonitorInfo {
  index: number;
  x: number;
  y: number;
  width: number;
  height: number;
  scaleFactor: number;
  isPrimary: boolean;
  virtualBounds: SelectionRect;
}

export interface OverlaySelectionRect {
  left: number;
  top: number;
  width: number;
  height: number;
  physicalWidth: number;
  physicalHeight: number;
}

export interface DesktopPoint {
  x: number;
  y: number;
}

/**
 * The drag point of a pointer position in the window: the display's origin plus the
 * position times the scale, rounded half up. Before the monitor info has arrived the
 * origin is 0, 0 and the scale the device pixel ratio (or 1).
 */
export function pointer_to_desktop_point(
  clientX: number,
  clientY: number,
  monitor: OverlayMonitorInfo | null,
  devicePixelRatio: number | undefined,
): DesktopPoint {
  const scale = monitor ? monitor.scaleFactor : devicePixelRatio || 1;
  return {
    x: (monitor?.x ?? 0) + Math.round(clientX * scale),
    y: (monitor?.y ?? 0) + Math.round(clientY * scale),
  };
}

/** The part of the selection on this display in CSS pixels, or null when none shows here. */
export function selection_to_overlay_rect(
  selection: SelectionRect | null,
  monitor: OverlayMonitorInfo | null,
): OverlaySelectionRect | null {
  if (!selection || !monitor || selection.width < 1 || selection.height < 1) return null;
  const left = Math.max(selection.x, monitor.x);
  const top = Math.max(selection.y, monitor.y);
  const right = Math.min(selection.x + selection.width, monitor.x + monitor.width);
  const bottom = Math.min(selection.y + selection.height, monitor.y + monitor.height);
  if (left >= right || top >= bottom) return null;
  const s = monitor.scaleFactor || 1;
  return {
    left: (left - monitor.x) / s,
    top: (top - monitor.y) / s,
    width: (right - left) / s,
    height: (bottom - top) / s,
    physicalWidth: selection.width,
    physicalHeight: selection.height,
  };
}

/** The toolbar shows until the monitor info arrives, then on the primary display and on display 0. */
export function overlay_shows_toolbar(monitor: OverlayMonitorInfo | null): boolean {
  return !monitor || monitor.isPrimary || monitor.index === 0;
}
