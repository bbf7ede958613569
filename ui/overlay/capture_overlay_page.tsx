// The page of one capture overlay window: the display's frozen picture under a veil,
// the drag reported to the native side, and whatever selection the native side
// broadcasts, drawn for this display. The window is kept between captures: it is shown
// only once this page reports its picture drawn, and each capture starts the page over.
// Every call names the capture the page shows (the number that came with it), so that a
// key or press still on its way when that capture ended does nothing to the next one.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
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
  /**
   * Loaded ahead of any capture: the page waits for "snapveil:overlay-capture" and, until
   * then, a failed start query is no reason to cancel. Read from the address by default.
   */
  standby?: boolean;
}

type RawReply = ArrayBuffer | Uint8Array | number[];

/** The payload of "snapveil:overlay-capture": the number of the capture now shown. */
interface OverlayCapture {
  capture: number;
}

/** The capture's number from the event's payload; null when it carries none. */
export function capture_number_of(payload: unknown): number | null {
  const capture = (payload as Partial<OverlayCapture> | null)?.capture;
  return typeof capture === "number" && Number.isSafeInteger(capture) && capture >= 0 ? capture : null;
}

/** A display's frozen pixels: RGBA rows, as the native side captured them. */
export interface FrozenPicture {
  width: number;
  height: number;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

const PICTURE_HEADER_BYTES = 8;
// A rendered frame reaches the window a little after the page's animation frame: the page
// waits a few frames so that the window never shows the page's previous frame.
const RENDERED_FRAMES_BEFORE_REVEAL = 4;

/**
 * Reads the reply of `get_overlay_image`: width and height (unsigned 32-bit, little
 * endian), then the RGBA rows. Null when the reply does not hold exactly that.
 */
export function frozen_picture_of(reply: RawReply): FrozenPicture | null {
  const bytes = reply instanceof Uint8Array ? reply : new Uint8Array(reply as ArrayBuffer);
  if (bytes.length < PICTURE_HEADER_BYTES) return null;
  const header = new DataView(bytes.buffer, bytes.byteOffset, PICTURE_HEADER_BYTES);
  const width = header.getUint32(0, true);
  const height = header.getUint32(4, true);
  if (bytes.length - PICTURE_HEADER_BYTES !== width * height * 4) return null;
  const pixels = new Uint8ClampedArray(
    bytes.buffer as ArrayBuffer,
    bytes.byteOffset + PICTURE_HEADER_BYTES,
    width * height * 4,
  );
  return { width, height, pixels };
}

function standby_in_address(): boolean {
  return new URLSearchParams(globalThis.location?.search ?? "").has("standby");
}

/** A command call whose every failure, also one raised before the call is made, is a rejection. */
async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke_command<T>(command, args);
}

/** Sends a command whose reply and failure the page does not look at. */
function send(command: string, args: Record<string, unknown> = {}): void {
  call(command, args).catch(() => undefined);
}

/** The call's arguments naming the capture, when the page knows its number. */
function for_capture(capture: number | null, args: Record<string, unknown> = {}): Record<string, unknown> {
  return capture === null ? args : { ...args, capture };
}

function stop_here(event: ReactPointerEvent | ReactKeyboardEvent): void {
  event.stopPropagation();
}

export function CaptureOverlayPage({ monitorIndex, standby = standby_in_address() }: CaptureOverlayPageProps) {
  const [monitor, setMonitor] = useState<OverlayMonitorInfo | null>(null);
  const [picture, setPicture] = useState<FrozenPicture | null>(null);
  const [selection, setSelection] = useState<SelectionRect | null>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const monitorRef = useRef<OverlayMonitorInfo | null>(null);
  const dragging = useRef(false);
  const pendingFrame = useRef<number | null>(null);
  const latestPoint = useRef<DesktopPoint | null>(null);
  // The capture this page shows; null until one is named (a page that started on its own
  // speaks for whichever capture is open).
  const capture = useRef<number | null>(null);

  useEffect(() => {
    let active = true;
    // Each start (and each put-away) begins a new generation; older replies are dropped.
    let generation = 0;
    const releases: Array<() => void> = [];

    const cancelFrame = () => {
      if (pendingFrame.current !== null) {
        cancelAnimationFrame(pendingFrame.current);
        pendingFrame.current = null;
      }
    };
    const putAway = () => {
      generation += 1;
      monitorRef.current = null;
      dragging.current = false;
      cancelFrame();
      setMonitor(null);
      setPicture(null);
      setSelection(null);
    };
    const start = (cancelOnFailure: boolean) => {
      const mine = ++generation;
      Promise.all([
        call<OverlayMonitorInfo>("get_overlay_monitor_info", for_capture(capture.current, { monitorIndex })),
        call<RawReply>("get_overlay_image", for_capture(capture.current, { monitorIndex })),
      ])
        .then(([info, bytes]) => {
          const frozen = frozen_picture_of(bytes);
          if (!frozen) throw new Error("The frozen picture is malformed.");
          return [info, frozen] as const;
        })
        .then(
          ([info, frozen]) => {
            if (!active || mine !== generation) return;
            monitorRef.current = info;
            setMonitor(info);
            setPicture(frozen);
          },
          () => {
            if (active && mine === generation && cancelOnFailure)
              send("cancel_region_capture", for_capture(capture.current));
          },
        );
    };

    // A page loaded ahead of time may still find its capture already stored (the capture
    // began while it was loading); anything else means there is none for it yet.
    start(!standby);

    const subscribe = <T,>(event: string, handler: (payload: T) => void) =>
      (async () => listen_event<T>(event, (e) => handler(e.payload)))().then(
        (unsubscribe) => {
          if (active) releases.push(unsubscribe);
          else unsubscribe();
        },
        () => undefined,
      );
    subscribe<SelectionRect | null>("snapveil:overlay-selection", setSelection);
    subscribe<OverlayCapture | null>("snapveil:overlay-capture", (payload) => {
      putAway();
      capture.current = capture_number_of(payload);
      start(true);
    });
    subscribe<null>("snapveil:overlay-standby", putAway);

    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        send("cancel_region_capture", for_capture(capture.current));
      } else if (event.key === "Enter") {
        event.preventDefault();
        send("confirm_fullscreen_capture", for_capture(capture.current, { monitorIndex }));
      }
    };
    window.addEventListener("keydown", onKey);

    return () => {
      active = false;
      window.removeEventListener("keydown", onKey);
      releases.forEach((release) => release());
      cancelFrame();
    };
  }, [monitorIndex, standby]);

  // The picture goes onto the canvas as it is (no decoding). Until frames with it have been
  // rendered and handed to the window, the window paints the same picture itself over this
  // page; then the page may be seen.
  useLayoutEffect(() => {
    if (!picture) return;
    const context = canvas.current?.getContext("2d");
    if (context) context.putImageData(new ImageData(picture.pixels, picture.width, picture.height), 0, 0);
    let frame = 0;
    const afterFrames = (count: number) => {
      frame = requestAnimationFrame(() =>
        count > 1 ? afterFrames(count - 1) : send("reveal_capture_overlay", for_capture(capture.current)),
      );
    };
    afterFrames(RENDERED_FRAMES_BEFORE_REVEAL);
    return () => cancelAnimationFrame(frame);
  }, [picture]);

  /** Sends a command of this page's capture. */
  const act = (command: string, args: Record<string, unknown> = {}) =>
    send(command, for_capture(capture.current, args));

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
    act("begin_overlay_drag", { monitorIndex, fallbackX: point.x, fallbackY: point.y });
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!dragging.current) return;
    latestPoint.current = pointOf(event);
    if (pendingFrame.current !== null) return;
    pendingFrame.current = requestAnimationFrame(() => {
      pendingFrame.current = null;
      const point = latestPoint.current;
      if (point) act("update_overlay_drag", { fallbackX: point.x, fallbackY: point.y });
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
    act("finish_overlay_drag", { fallbackX: point.x, fallbackY: point.y });
  };

  const onContextMenu = (event: ReactMouseEvent) => {
    event.preventDefault();
    act("cancel_region_capture");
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
      {picture && picture.width > 0 && picture.height > 0 && (
        <canvas
          ref={canvas}
          className="capture-overlay-bg"
          width={picture.width}
          height={picture.height}
          aria-hidden="true"
          draggable={false}
        />
      )}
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
          <button type="button" onClick={() => act("confirm_fullscreen_capture", { monitorIndex: null })}>
            Full desktop
          </button>
          <button type="button" onClick={() => act("cancel_region_capture")}>
            Cancel
          </button>
        </div>
      )}
    </div>
  );
}
