// The page of one capture overlay window: the display's frozen picture under a veil,
// the drag reported to the native side, and whatever selection the native side
// broadcasts, drawn for this display.

import { useEffect, useMemo, useRef, useState } from "react";
import type {
  CSSProperties,
  KeyboardEvent as ReactKeyboardEvent,
  MouseEvent as ReactMouseEvent,
  PointerEvent as ReactPointerEvent,
} from "react";
import { invoke_command, listen_event } from "../bridge/desktop_bridge";
import {
  overlay_shows_toolbar,
  pointer_to_desktop_point,
  selection_to_overlay_rect,
  type DesktopPoint,
  type OverlayMonitorInfo,
  type SelectionRect,
} from "./overlay_geometry";
import "./capture_overlay_page.css";

export interface CaptureOverlayPageProps {
  monitorIndex: number;
}

type PngReply = ArrayBuffer | Uint8Array | number[];

/** A command call whose every failure, also one raised before the call is made, is a rejection. */
async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke_command<T>(command, args);
}

/** Sends a command whose reply and failure the page does not look at. */
function send(command: string, args: Record<string, unknown> = {}): void {
  call(command, args).catch(() => undefined);
}

function png_blob(bytes: PngReply): Blob {
  const data = Array.isArray(bytes) ? new Uint8Array(bytes) : bytes;
  return new Blob([data as BlobPart], { type: "image/png" });
}

function stop_here(event: ReactPointerEvent | ReactKeyboardEvent): void {
  event.stopPropagation();
}

export function CaptureOverlayPage({ monitorIndex }: CaptureOverlayPageProps) {
  const [monitor, setMonitor] = useState<OverlayMonitorInfo | null>(null);
  const [pictureUrl, setPictureUrl] = useState<string | null>(null);
  const [selection, setSelection] = useState<SelectionRect | null>(null);
  const monitorRef = useRef<OverlayMonitorInfo | null>(null);
  const dragging = useRef(false);
  const pendingFrame = useRef<number | null>(null);
  const latestPoint = useRef<DesktopPoint | null>(null);

  useEffect(() => {
    let active = true;
    let objectUrl: string | null = null;
    let release: (() => void) | null = null;

    Promise.all([
      call<OverlayMonitorInfo>("get_overlay_monitor_info", { monitorIndex }),
      call<PngReply>("get_overlay_image", { monitorIndex }),
    ]).then(
      ([info, bytes]) => {
        if (!active) return;
        monitorRef.current = info;
        setMonitor(info);
        objectUrl = URL.createObjectURL(png_blob(bytes));
        setPictureUrl(objectUrl);
      },
      () => {
        if (active) send("cancel_region_capture");
      },
    );

    const subscribe = async () =>
      listen_event<SelectionRect | null>("snapveil:overlay-selection", (event) => setSelection(event.payload));
    subscribe().then(
      (unsubscribe) => {
        if (active) release = unsubscribe;
        else unsubscribe();
      },
      () => undefined,
    );

    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        send("cancel_region_capture");
      } else if (event.key === "Enter") {
        event.preventDefault();
        send("confirm_fullscreen_capture", { monitorIndex });
      }
    };
    window.addEventListener("keydown", onKey);

    return () => {
      active = false;
      window.removeEventListener("keydown", onKey);
      release?.();
      if (pendingFrame.current !== null) {
        cancelAnimationFrame(pendingFrame.current);
        pendingFrame.current = null;
      }
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [monitorIndex]);

  const pointOf = (event: ReactPointerEvent): DesktopPoint =>
    pointer_to_desktop_point(event.clientX, event.clientY, monitorRef.current, window.devicePixelRatio);

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that cannot be captured still drags inside this window.
    }
    dragging.current = true;
    const point = pointOf(event);
    send("begin_overlay_drag", { monitorIndex, fallbackX: point.x, fallbackY: point.y });
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!dragging.current) return;
    latestPoint.current = pointOf(event);
    if (pendingFrame.current !== null) return;
    pendingFrame.current = requestAnimationFrame(() => {
      pendingFrame.current = null;
      const point = latestPoint.current;
      if (point) send("update_overlay_drag", { fallbackX: point.x, fallbackY: point.y });
    });
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!dragging.current) return;
    dragging.current = false;
    if (pendingFrame.current !== null) {
      cancelAnimationFrame(pendingFrame.current);
      pendingFrame.current = null;
    }
    const point = pointOf(event);
    send("finish_overlay_drag", { fallbackX: point.x, fallbackY: point.y });
  };

  const onContextMenu = (event: ReactMouseEvent) => {
    event.preventDefault();
    send("cancel_region_capture");
  };

  const rect = useMemo(() => selection_to_overlay_rect(selection, monitor), [selection, monitor]);

  const veils: CSSProperties[] = rect
    ? [
        { left: 0, top: 0, right: 0, height: rect.top },
        { left: 0, top: rect.top, width: rect.left, height: rect.height },
        { left: rect.left + rect.width, top: rect.top, right: 0, height: rect.height },
        { left: 0, top: rect.top + rect.height, right: 0, bottom: 0 },
      ]
    : [{ left: 0, top: 0, right: 0, bottom: 0 }];

  return (
    <div
      className="capture-overlay-root"
      data-testid="capture-overlay-root"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onContextMenu={onContextMenu}
    >
      {pictureUrl && <img className="capture-overlay-bg" src={pictureUrl} alt="" draggable={false} />}
      {veils.map((style, i) => (
        <div key={i} className="capture-overlay-scrim" style={style} />
      ))}
      {rect && (
        <div
          className="capture-overlay-selection"
          style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height }}
        >
          <span className="capture-overlay-size">{`${rect.physicalWidth} × ${rect.physicalHeight} px`}</span>
        </div>
      )}
      {overlay_shows_toolbar(monitor) && (
        <div className="capture-overlay-toolbar" onPointerDown={stop_here} onPointerUp={stop_here}>
          <span>Drag to select region · Enter for full screen · Esc to cancel</span>
          <button type="button" onClick={() => send("confirm_fullscreen_capture", { monitorIndex: null })}>
            Full desktop
          </button>
          <button type="button" onClick={() => send("cancel_region_capture")}>
            Cancel
          </button>
        </div>
      )}
    </div>
  );
}
