// Desktop drag-and-drop of the main window: the drag highlight per event type, the first
// dropped path read into the workspace, the failure lines, and the subscription's life.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NativeEvent } from "../bridge/desktop_bridge";
import { read_screenshot_file } from "../bridge/desktop_files";
import { DESKTOP_DRAG_DROP_EVENT, on_desktop_drag_drop, useDesktopDrop, type DesktopDragDrop } from "./desktop_drop";
import { create_workspace_store, type WorkspaceStore } from "./workspace_state";
import { accepted_probe } from "../testing/accepted_probe";

const PNG_BYTES = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);

let invoke: ReturnType<typeof vi.fn>;
let listen: ReturnType<typeof vi.fn>;

function fake_store(): WorkspaceStore {
  return create_workspace_store({
    maxFileSizeMb: () => 20,
    probeImage: accepted_probe(4, 3),
    createObjectUrl: (file) => `blob:${file.name}`,
    revokeObjectUrl: () => undefined,
  });
}

function drag(type: string, paths: string[] = []): DesktopDragDrop {
  return { type, paths, position: { x: 10, y: 20 } } as DesktopDragDrop;
}

beforeEach(() => {
  invoke = vi.fn(async (command: string) => {
    if (command === "fs:read_file") return PNG_BYTES;
    throw `unexpected ${command}`;
  });
  listen = vi.fn(async () => () => undefined);
  window.__SNAPVEIL_DESKTOP__ = { invoke, listen } as unknown as Window["__SNAPVEIL_DESKTOP__"];
});

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
});

describe("on_desktop_drag_drop", () => {
  it.each([
    ["enter", false, true],
    ["over", false, true],
    ["over", true, true],
    ["leave", true, false],
    ["drop", true, false],
    ["cancelled", true, false],
  ])("a %s event with the highlight %s leaves it %s", async (type, before, after) => {
    const store = fake_store();
    store.update({ isDragging: before });
    await on_desktop_drag_drop(drag(type), { store, readFile: read_screenshot_file });
    expect(store.get().isDragging).toBe(after);
  });

  it("opens the first dropped path, read through the file service", async () => {
    const store = fake_store();
    await on_desktop_drag_drop(drag("drop", ["/home/u/shots/first.PNG", "/home/u/shots/second.png"]), {
      store,
      readFile: read_screenshot_file,
    });
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("fs:read_file", { path: "/home/u/shots/first.PNG" }, undefined);
    const file = store.get().activeScreenshot?.file;
    expect(file?.name).toBe("first.PNG");
    expect(file?.type).toBe("image/png");
    expect(file?.size).toBe(PNG_BYTES.length);
    expect(store.get().pendingAutoScanFile).toBeNull();
  });

  it("ignores a drop without paths", async () => {
    const store = fake_store();
    await on_desktop_drag_drop(drag("drop"), { store, readFile: read_screenshot_file });
    expect(invoke).not.toHaveBeenCalled();
    expect(store.get().pageError).toBe("");
  });

  it("refuses a GIF before reading it and keeps the loaded image", async () => {
    const store = fake_store();
    await on_desktop_drag_drop(drag("drop", ["/tmp/a.png"]), { store, readFile: read_screenshot_file });
    const loaded = store.get().activeScreenshot;
    invoke.mockClear();
    await on_desktop_drag_drop(drag("drop", ["/tmp/anim.gif"]), { store, readFile: read_screenshot_file });
    expect(invoke).not.toHaveBeenCalled();
    expect(store.get().pageError).toBe(
      "Could not read the dropped screenshot: Choose a PNG, JPEG, or WebP screenshot.",
    );
    expect(store.get().activeScreenshot).toBe(loaded);
  });

  it.each([
    [new Error("No such file."), "Could not read the dropped screenshot: No such file."],
    [
      "Snapveil can only use files you chose in its file dialogs or dropped on its window: /x.png",
      "Could not read the dropped screenshot.",
    ],
    [new Error(""), "Could not read the dropped screenshot."],
  ])("a failed read of %s reads %s", async (failure, message) => {
    const store = fake_store();
    await on_desktop_drag_drop(drag("drop", ["/x.png"]), { store, readFile: () => Promise.reject(failure) });
    expect(store.get().pageError).toBe(message);
  });

  it.each([
    ["its file", (file: File) => Promise.resolve(file)],
    ["its failure", () => Promise.reject(new Error("Could not read /home/a/secret.png."))],
  ])("a read that ends after the account changed brings neither %s nor a message", async (_name, outcome) => {
    const store = fake_store();
    let finish!: () => void;
    const file = new File([PNG_BYTES], "secret.png", { type: "image/png" });
    const readFile = () => new Promise<void>((done) => (finish = done)).then(() => outcome(file));
    const dropped = on_desktop_drag_drop(drag("drop", ["/home/a/secret.png"]), { store, readFile });
    store.clear();
    finish();
    await dropped;
    expect(store.get().activeScreenshot).toBeNull();
    expect(store.get().pageError).toBe("");
  });
});

describe("useDesktopDrop", () => {
  function handler_of(call = 0): (event: NativeEvent<DesktopDragDrop>) => void {
    return listen.mock.calls[call][1];
  }

  it("listens to the shell's drag-and-drop event while enabled and stops when the gate goes up", async () => {
    const release = vi.fn();
    listen.mockResolvedValue(release);
    const store = fake_store();
    const { rerender } = renderHook((props) => useDesktopDrop(props), {
      initialProps: { store, readFile: read_screenshot_file, enabled: true },
    });
    await act(async () => undefined);
    expect(listen).toHaveBeenCalledWith(DESKTOP_DRAG_DROP_EVENT, expect.any(Function));
    act(() => handler_of()({ event: DESKTOP_DRAG_DROP_EVENT, payload: drag("enter") }));
    expect(store.get().isDragging).toBe(true);

    rerender({ store, readFile: read_screenshot_file, enabled: false });
    expect(release).toHaveBeenCalledTimes(1);
    act(() => handler_of()({ event: DESKTOP_DRAG_DROP_EVENT, payload: drag("leave") }));
    expect(store.get().isDragging).toBe(true);
  });

  it("does not listen while disabled", () => {
    renderHook(() => useDesktopDrop({ store: fake_store(), readFile: read_screenshot_file, enabled: false }));
    expect(listen).not.toHaveBeenCalled();
  });

  it("releases a subscription that arrives after the page closed", async () => {
    const release = vi.fn();
    let resolve!: (stop: () => void) => void;
    listen.mockReturnValue(new Promise((done) => (resolve = done)));
    const { unmount } = renderHook(() =>
      useDesktopDrop({ store: fake_store(), readFile: read_screenshot_file, enabled: true }),
    );
    unmount();
    expect(release).not.toHaveBeenCalled();
    await act(async () => resolve(release));
    expect(release).toHaveBeenCalledTimes(1);
  });

  it.each([
    [new Error("event:listen is not allowed."), "Desktop drag-and-drop is unavailable: event:listen is not allowed."],
    ["Invalid event name.", "Desktop drag-and-drop is unavailable."],
  ])("a failed subscription (%s) reads %s", async (failure, message) => {
    listen.mockRejectedValue(failure);
    const store = fake_store();
    renderHook(() => useDesktopDrop({ store, readFile: read_screenshot_file, enabled: true }));
    await act(async () => undefined);
    expect(store.get().pageError).toBe(message);
  });
});
