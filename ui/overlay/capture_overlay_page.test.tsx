import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NativeEvent } from "../bridge/desktop_bridge";
import { CaptureOverlayPage, frozen_picture_of } from "./capture_overlay_page";
import type { OverlayMonitorInfo } from "./overlay_geometry";
import { stub_image_data } from "../testing/image_data_stub";

interface FakeShell {
  invoke: ReturnType<typeof vi.fn>;
  answer(monitor: OverlayMonitorInfo | Error, image?: Uint8Array | Error): void;
  calls(): Array<[string, Record<string, unknown>]>;
  emit(event: string, payload: unknown): void;
  listeners(): number;
}

function info(index: number, overrides: Partial<OverlayMonitorInfo> = {}): OverlayMonitorInfo {
  return {
    index,
    x: index * 1920,
    y: 0,
    width: 1920,
    height: 1080,
    scaleFactor: 1,
    isPrimary: index === 0,
    virtualBounds: { x: 0, y: 0, width: 3840, height: 1080 },
    ...overrides,
  };
}

/** The reply of get_overlay_image: width, height (little endian), then RGBA rows. */
function raw_picture(width: number, height: number, fill = 7): Uint8Array {
  const bytes = new Uint8Array(8 + width * height * 4).fill(fill);
  new DataView(bytes.buffer).setUint32(0, width, true);
  new DataView(bytes.buffer).setUint32(4, height, true);
  return bytes;
}

function install_shell(monitor: OverlayMonitorInfo | Error, image: Uint8Array | Error = raw_picture(2, 1)) {
  const handlers = new Set<{ name: string; handler: (event: NativeEvent) => void }>();
  const replies = { monitor, image };
  const invoke = vi.fn(async (command: string, _args?: Record<string, unknown>) => {
    const { monitor, image } = replies;
    if (command === "get_overlay_monitor_info") {
      if (monitor instanceof Error) throw monitor.message;
      return monitor;
    }
    if (command === "get_overlay_image") {
      if (image instanceof Error) throw image.message;
      return image;
    }
    return null;
  });
  const shell: FakeShell = {
    invoke,
    answer: (monitor, image = raw_picture(2, 1)) => Object.assign(replies, { monitor, image }),
    calls: () =>
      invoke.mock.calls.map(([command, args]) => [command as string, (args ?? {}) as Record<string, unknown>]),
    emit: (event, payload) => handlers.forEach((h) => h.name === event && h.handler({ event, payload })),
    listeners: () => handlers.size,
  };
  window.__SNAPVEIL_DESKTOP__ = {
    invoke,
    listen: async (name: string, handler: (event: NativeEvent) => void) => {
      const entry = { name, handler };
      handlers.add(entry);
      return () => handlers.delete(entry);
    },
  };
  return shell;
}

function commands(shell: FakeShell, name: string) {
  return shell
    .calls()
    .filter(([command]) => command === name)
    .map(([, args]) => args);
}

async function mount(monitorIndex: number, standby = false) {
  const view = render(<CaptureOverlayPage monitorIndex={monitorIndex} standby={standby} />);
  await act(async () => {});
  return view;
}

let frames: Map<number, FrameRequestCallback>;
let drawn: Array<{ width: number; height: number; first: number }>;

beforeEach(() => {
  frames = new Map();
  let next = 1;
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    frames.set(next, callback);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
  drawn = [];
  stub_image_data();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
    () =>
      ({
        putImageData: (image: { data: Uint8ClampedArray; width: number; height: number }) =>
          drawn.push({ width: image.width, height: image.height, first: image.data[0] }),
      }) as never,
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__SNAPVEIL_DESKTOP__;
});

function run_frames() {
  const pending = [...frames.values()];
  frames.clear();
  act(() => pending.forEach((callback) => callback(0)));
}

describe("CaptureOverlayPage", () => {
  it("draws the frozen pixels, then asks for the window to be shown, and lets go when it goes", async () => {
    const shell = install_shell(info(1), raw_picture(3, 2, 9));
    const view = await mount(1);
    expect(commands(shell, "get_overlay_monitor_info")).toEqual([{ monitorIndex: 1 }]);
    expect(commands(shell, "get_overlay_image")).toEqual([{ monitorIndex: 1 }]);
    const picture = view.container.querySelector("canvas.capture-overlay-bg");
    expect(picture).toHaveAttribute("width", "3");
    expect(picture).toHaveAttribute("height", "2");
    expect(drawn).toEqual([{ width: 3, height: 2, first: 9 }]);
    // Asked only once frames with the picture have been rendered.
    for (let i = 0; i < 3; i++) run_frames();
    expect(commands(shell, "reveal_capture_overlay")).toEqual([]);
    run_frames();
    const order = shell.calls().map(([command]) => command);
    expect(order.indexOf("reveal_capture_overlay")).toBeGreaterThan(order.indexOf("get_overlay_image"));
    expect(commands(shell, "reveal_capture_overlay")).toEqual([{}]);
    expect(shell.listeners()).toBe(3);
    view.unmount();
    expect(shell.listeners()).toBe(0);
  });

  it("reads the raw picture reply and refuses one whose size does not match", () => {
    expect(frozen_picture_of(raw_picture(2, 1, 5))).toMatchObject({ width: 2, height: 1 });
    expect(frozen_picture_of(raw_picture(2, 1, 5))!.pixels).toHaveLength(8);
    expect(frozen_picture_of(raw_picture(0, 0))).toMatchObject({ width: 0, height: 0 });
    expect(frozen_picture_of(raw_picture(2, 1).slice(0, 12))).toBeNull();
    expect(frozen_picture_of(new Uint8Array([1, 0, 0]))).toBeNull();
  });

  it("cancels the capture when a start query fails or the picture is malformed, and shows nothing", async () => {
    for (const image of [new Error("Requested monitor is not in the capture session."), new Uint8Array([1, 2, 3])]) {
      const shell = install_shell(info(0), image);
      const view = await mount(0);
      expect(commands(shell, "cancel_region_capture")).toHaveLength(1);
      expect(commands(shell, "reveal_capture_overlay")).toHaveLength(0);
      expect(view.container.querySelector("canvas")).toBeNull();
      view.unmount();
    }
  });

  it("loaded ahead of a capture, waits quietly and starts over with each capture", async () => {
    const shell = install_shell(new Error("No active capture session."));
    const view = await mount(0, true);
    expect(commands(shell, "cancel_region_capture")).toHaveLength(0);

    shell.answer(info(0), raw_picture(1, 1, 42));
    await act(async () => shell.emit("snapveil:overlay-capture", null));
    for (let i = 0; i < 4; i++) run_frames();
    expect(commands(shell, "reveal_capture_overlay")).toEqual([{}]);
    expect(drawn).toEqual([{ width: 1, height: 1, first: 42 }]);
    act(() => shell.emit("snapveil:overlay-selection", { x: 0, y: 0, width: 50, height: 50 }));
    expect(view.container.querySelector(".capture-overlay-selection")).not.toBeNull();

    // Put away: the picture, the monitor and the selection are let go.
    act(() => shell.emit("snapveil:overlay-standby", null));
    expect(view.container.querySelector("canvas")).toBeNull();
    expect(view.container.querySelector(".capture-overlay-selection")).toBeNull();
    expect(screen.getByRole("button", { name: "Full desktop" })).toBeInTheDocument();
    view.unmount();
  });

  it("still renders when the shell cannot carry calls at all", async () => {
    window.__SNAPVEIL_DESKTOP__ = {} as never;
    const view = await mount(0);
    expect(view.container.querySelector(".capture-overlay-root")).not.toBeNull();
    expect(view.container.querySelectorAll(".capture-overlay-scrim")).toHaveLength(1);
  });

  it("shows the toolbar until the monitor info arrives, then only on the primary display and display 0", async () => {
    const cases: Array<[OverlayMonitorInfo, boolean]> = [
      [info(0, { isPrimary: false }), true],
      [info(1, { isPrimary: true }), true],
      [info(2, { isPrimary: false }), false],
    ];
    for (const [monitor, shown] of cases) {
      install_shell(monitor);
      const view = render(<CaptureOverlayPage monitorIndex={monitor.index} />);
      expect(screen.getByRole("button", { name: "Full desktop" })).toBeInTheDocument();
      await act(async () => {});
      expect(screen.queryByText("Drag to select region · Enter for full screen · Esc to cancel") !== null).toBe(shown);
      view.unmount();
    }
  });

  it("reports a drag with one update per animation frame carrying the newest point", async () => {
    const shell = install_shell(info(1, { x: 1920, scaleFactor: 1.5 }));
    const view = await mount(1);
    const root = screen.getByTestId("capture-overlay-root");
    fireEvent.pointerDown(root, { button: 0, clientX: 10, clientY: 20, pointerId: 1 });
    expect(commands(shell, "begin_overlay_drag")).toEqual([{ monitorIndex: 1, fallbackX: 1935, fallbackY: 30 }]);
    fireEvent.pointerMove(root, { clientX: 11, clientY: 21 });
    fireEvent.pointerMove(root, { clientX: 100, clientY: 50 });
    expect(commands(shell, "update_overlay_drag")).toEqual([]);
    run_frames();
    expect(commands(shell, "update_overlay_drag")).toEqual([{ fallbackX: 2070, fallbackY: 75 }]);
    fireEvent.pointerMove(root, { clientX: 120, clientY: 60 });
    fireEvent.pointerUp(root, { clientX: 130, clientY: 70 });
    run_frames();
    expect(commands(shell, "update_overlay_drag")).toHaveLength(1);
    expect(commands(shell, "finish_overlay_drag")).toEqual([{ fallbackX: 2115, fallbackY: 105 }]);
    fireEvent.pointerMove(root, { clientX: 5, clientY: 5 });
    run_frames();
    expect(commands(shell, "update_overlay_drag")).toHaveLength(1);
    view.unmount();
  });

  it("finishes a drag on pointer cancel and ignores other buttons and the toolbar", async () => {
    const shell = install_shell(info(0));
    await mount(0);
    const root = screen.getByTestId("capture-overlay-root");
    fireEvent.pointerDown(root, { button: 2, clientX: 1, clientY: 1 });
    fireEvent.pointerDown(screen.getByText(/Drag to select region/), { button: 0 });
    fireEvent.pointerDown(screen.getByRole("button", { name: "Cancel" }), { button: 0 });
    expect(commands(shell, "begin_overlay_drag")).toEqual([]);
    fireEvent.pointerDown(root, { button: 0, clientX: 1, clientY: 1 });
    fireEvent.pointerCancel(root, { clientX: 4, clientY: 4 });
    expect(commands(shell, "finish_overlay_drag")).toEqual([{ fallbackX: 4, fallbackY: 4 }]);
  });

  it("maps keys, the context menu and the toolbar buttons to commands", async () => {
    const shell = install_shell(info(1, { isPrimary: true }));
    await mount(1);
    fireEvent.keyDown(window, { key: "Enter" });
    fireEvent.keyDown(window, { key: "a" });
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.contextMenu(screen.getByRole("button", { name: "Full desktop" }));
    fireEvent.click(screen.getByRole("button", { name: "Full desktop" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    const sent = shell
      .calls()
      .filter(([command]) => !command.startsWith("get_overlay_") && command !== "reveal_capture_overlay");
    expect(sent).toEqual([
      ["confirm_fullscreen_capture", { monitorIndex: 1 }],
      ["cancel_region_capture", {}],
      ["cancel_region_capture", {}],
      ["confirm_fullscreen_capture", { monitorIndex: null }],
      ["cancel_region_capture", {}],
    ]);
  });

  it("names the capture it shows in every call, and each new capture's number from its start on", async () => {
    const shell = install_shell(info(0));
    const root = (await mount(0, true)).getByTestId("capture-overlay-root");
    fireEvent.keyDown(window, { key: "Escape" });
    await act(async () => shell.emit("snapveil:overlay-capture", { capture: 7 }));
    for (let i = 0; i < 4; i++) run_frames();
    fireEvent.pointerDown(root, { button: 0, clientX: 3, clientY: 4 });
    fireEvent.pointerUp(root, { clientX: 9, clientY: 9 });
    fireEvent.keyDown(window, { key: "Enter" });
    await act(async () => shell.emit("snapveil:overlay-standby", null));
    fireEvent.keyDown(window, { key: "Escape" });
    await act(async () => shell.emit("snapveil:overlay-capture", { capture: 8 }));
    fireEvent.keyDown(window, { key: "Escape" });
    // A start that carries no number (an older shell) names none again.
    await act(async () => shell.emit("snapveil:overlay-capture", null));
    fireEvent.keyDown(window, { key: "Escape" });

    expect(shell.calls().map(([command, args]) => [command, args.capture])).toEqual([
      ["get_overlay_monitor_info", undefined],
      ["get_overlay_image", undefined],
      ["cancel_region_capture", undefined],
      ["get_overlay_monitor_info", 7],
      ["get_overlay_image", 7],
      ["reveal_capture_overlay", 7],
      ["begin_overlay_drag", 7],
      ["finish_overlay_drag", 7],
      ["confirm_fullscreen_capture", 7],
      ["cancel_region_capture", 7],
      ["get_overlay_monitor_info", 8],
      ["get_overlay_image", 8],
      ["cancel_region_capture", 8],
      ["get_overlay_monitor_info", undefined],
      ["get_overlay_image", undefined],
      ["cancel_region_capture", undefined],
    ]);
  });

  it("draws the broadcast selection's part on this display with the whole size as its label", async () => {
    const shell = install_shell(info(1, { x: 1920, width: 2880, height: 1620, scaleFactor: 1.5 }));
    const view = await mount(1);
    const scrims = () => view.container.querySelectorAll(".capture-overlay-scrim");
    expect(scrims()).toHaveLength(1);

    act(() => shell.emit("snapveil:overlay-selection", { x: 1800, y: 30, width: 420, height: 60 }));
    const frame = view.container.querySelector<HTMLElement>(".capture-overlay-selection")!;
    expect(frame.style.left).toBe("0px");
    expect(frame.style.top).toBe("20px");
    expect(frame.style.width).toBe("200px");
    expect(frame).toHaveTextContent("420 × 60 px");
    expect(scrims()).toHaveLength(4);

    for (const payload of [{ x: 2000, y: 0, width: 0, height: 0 }, { x: 0, y: 0, width: 100, height: 100 }, null]) {
      act(() => shell.emit("snapveil:overlay-selection", payload));
      expect(view.container.querySelector(".capture-overlay-selection")).toBeNull();
      expect(scrims()).toHaveLength(1);
    }
  });
});
