import { afterEach, describe, expect, it, vi } from "vitest";
import {
  CLIPBOARD_DESTINATION,
  ClipboardImageRefused,
  choose_screenshot_file,
  copy_png_to_clipboard,
  file_name_of_path,
  mime_type_for_path,
  open_saved_file,
  read_clipboard_screenshot,
  read_screenshot_file,
  reveal_saved_file,
  save_png_with_dialog,
  write_png_to_clipboard,
  type PixelSize,
} from "./desktop_files";
import { paste_from_desktop_clipboard } from "./intake_workflows";

type Reply = (args: Record<string, unknown>, body?: Uint8Array) => unknown;

/** A desktop shell answering each operation from `replies`; records every call. */
function desktop(replies: Record<string, Reply>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>, options?: { body?: Uint8Array }) => {
    calls.push([command, args]);
    const reply = replies[command];
    if (!reply) throw `Command ${command} not found`;
    return reply(args, options?.body);
  });
  window.__SNAPVEIL_DESKTOP__ = { invoke, listen: vi.fn() };
  return calls;
}

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
  vi.restoreAllMocks();
});

/** An intake that takes any size and turns any image into `png`. */
function accepting_intake(png = new Blob([], { type: "image/png" })) {
  return {
    refuseSize: vi.fn((_size: PixelSize): string | null => null),
    toPng: vi.fn(async (_encoded: Uint8Array) => png),
  };
}

describe("path helpers", () => {
  it.each([
    ["shot.PNG", "image/png"],
    ["png", "image/png"],
    ["a.b.jpeg", "image/jpeg"],
    ["C:\\x\\photo.JpG", "image/jpeg"],
    ["x.webp", "image/webp"],
    ["x.gif", null],
    ["x.png.", null],
    ["", null],
  ])("mime_type_for_path(%s) is %s", (path, type) => {
    expect(mime_type_for_path(path)).toBe(type);
  });

  it.each([
    ["/home/u/shot.png", "shot.png"],
    ["C:\\Users\\u/Desktop\\shot.png", "shot.png"],
    ["dir/sub\\", "screenshot.png"],
    ["plain.png", "plain.png"],
  ])("file_name_of_path(%s) is %s", (path, name) => {
    expect(file_name_of_path(path)).toBe(name);
  });
});

describe("in the browser preview", () => {
  it("answers null or refuses with the helper's message, invoking nothing", async () => {
    expect(await choose_screenshot_file()).toBeNull();
    expect(await save_png_with_dialog(new Blob([], { type: "image/png" }), "a.png")).toBeNull();
    expect(await read_clipboard_screenshot(accepting_intake())).toBeNull();
    await expect(read_screenshot_file("/a.png")).rejects.toThrow(
      "Desktop file access is only available in the Snapveil desktop app.",
    );
    await expect(open_saved_file("/a.png")).rejects.toThrow(
      "Opening saved files is available only in the Snapveil desktop app.",
    );
    await expect(reveal_saved_file("/a.png")).rejects.toThrow(
      "Showing saved files is available only in the Snapveil desktop app.",
    );
  });

  it("writes a PNG through the browser clipboard, or refuses without one", async () => {
    const blob = new Blob([new Uint8Array([1])], { type: "image/png" });
    await expect(write_png_to_clipboard(blob)).rejects.toThrow(
      "Image clipboard writing is not supported in this browser. Use the desktop app or download the PNG.",
    );
    const write = vi.fn(async () => undefined);
    vi.stubGlobal(
      "ClipboardItem",
      class {
        constructor(public items: Record<string, Blob>) {}
      },
    );
    vi.stubGlobal("navigator", { clipboard: { write } });
    await write_png_to_clipboard(blob);
    expect((write.mock.calls[0] as unknown as [Array<{ items: Record<string, Blob> }>])[0][0].items).toEqual({
      "image/png": blob,
    });
    vi.unstubAllGlobals();
  });
});

describe("files in the desktop app", () => {
  it("chooses one screenshot with the open dialog and reads it", async () => {
    const calls = desktop({
      "dialog:open": () => "/home/u/Shot.PNG",
      "fs:read_file": () => new Uint8Array([137, 80, 78, 71]),
    });
    const file = await choose_screenshot_file();
    expect(file?.name).toBe("Shot.PNG");
    expect(file?.type).toBe("image/png");
    expect(file?.size).toBe(4);
    expect(calls[0]).toEqual([
      "dialog:open",
      {
        title: "Choose a screenshot",
        multiple: false,
        directory: false,
        filters: [{ name: "Screenshots", extensions: ["png", "jpg", "jpeg", "webp"] }],
      },
    ]);
    expect(calls[1]).toEqual(["fs:read_file", { path: "/home/u/Shot.PNG" }]);
  });

  it.each([null, "", ["/a.png", "/b.png"]])("gives null without reading when the dialog answers %j", async (chosen) => {
    const calls = desktop({ "dialog:open": () => chosen });
    expect(await choose_screenshot_file()).toBeNull();
    expect(calls.map(([command]) => command)).toEqual(["dialog:open"]);
  });

  it("refuses a file of another type before reading it, and passes read failures on", async () => {
    const calls = desktop({ "fs:read_file": () => Promise.reject("Path is not allowed: /x.png") });
    await expect(read_screenshot_file("/tmp/anim.gif")).rejects.toThrow("Choose a PNG, JPEG, or WebP screenshot.");
    expect(calls).toEqual([]);
    await expect(read_screenshot_file("/x.png")).rejects.toBe("Path is not allowed: /x.png");
  });

  it("saves all bytes to the chosen path, and writes nothing when cancelled", async () => {
    const written: Uint8Array[] = [];
    let chosen: string | null = "/home/u/out.png";
    const calls = desktop({
      "dialog:save": () => chosen,
      "fs:write_file": (_args, body) => {
        written.push(body!);
        return null;
      },
    });
    const png = new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" });
    expect(await save_png_with_dialog(png, "shot-redacted.png")).toBe("/home/u/out.png");
    expect(calls[0]).toEqual([
      "dialog:save",
      {
        title: "Save redacted screenshot",
        defaultPath: "shot-redacted.png",
        filters: [{ name: "PNG image", extensions: ["png"] }],
      },
    ]);
    expect(calls[1]).toEqual(["fs:write_file", { path: "/home/u/out.png" }]);
    expect(Array.from(written[0])).toEqual([1, 2, 3]);
    chosen = null;
    expect(await save_png_with_dialog(png, "x.png")).toBeNull();
    expect(written).toHaveLength(1);
  });

  it("opens and reveals through the opener", async () => {
    const calls = desktop({ "opener:open_path": () => null, "opener:reveal_item_in_dir": () => null });
    await open_saved_file("/home/u/out.png");
    await reveal_saved_file("/home/u/out.png");
    expect(calls).toEqual([
      ["opener:open_path", { path: "/home/u/out.png" }],
      ["opener:reveal_item_in_dir", { paths: ["/home/u/out.png"] }],
    ]);
  });
});

describe("clipboard images in the desktop app", () => {
  const encoded = [71, 73, 70, 56, 57, 97];
  const clipboardWithImage = () =>
    desktop({
      "clipboard:read_image": () => 7,
      "image:size": () => ({ width: 1, height: 2 }),
      "image:bytes": () => new Uint8Array(encoded),
      "resources:close": () => null,
    });

  it("hands the image's bytes as they came to the intake and gives its PNG as clipboard-screenshot.png", async () => {
    const png = new Blob([new Uint8Array([9])], { type: "image/png" });
    const intake = accepting_intake(png);
    const calls = clipboardWithImage();
    const file = await read_clipboard_screenshot(intake);
    expect(file?.name).toBe("clipboard-screenshot.png");
    expect(file?.type).toBe("image/png");
    expect(file?.size).toBe(1);
    expect(intake.refuseSize).toHaveBeenCalledWith({ width: 1, height: 2 });
    expect(Array.from(intake.toPng.mock.calls[0][0])).toEqual(encoded);
    expect(calls.map(([command]) => command)).toEqual([
      "clipboard:read_image",
      "image:size",
      "image:bytes",
      "resources:close",
    ]);
  });

  it("refuses an image whose size the check refuses before asking for its bytes, closing it", async () => {
    const calls = clipboardWithImage();
    const intake = { ...accepting_intake(), refuseSize: vi.fn(() => "Too big.") };
    const read = read_clipboard_screenshot(intake);
    await expect(read).rejects.toBeInstanceOf(ClipboardImageRefused);
    await expect(read).rejects.toThrow("Too big.");
    expect(intake.toPng).not.toHaveBeenCalled();
    expect(calls.map(([command]) => command)).toEqual(["clipboard:read_image", "image:size", "resources:close"]);
  });

  it("passes a refusal of the image's data on and still closes the image", async () => {
    const calls = clipboardWithImage();
    const intake = {
      ...accepting_intake(),
      toPng: vi.fn(() => Promise.reject(new ClipboardImageRefused("This image is incomplete or cannot be read."))),
    };
    await expect(read_clipboard_screenshot(intake)).rejects.toThrow("This image is incomplete or cannot be read.");
    expect(calls.at(-1)).toEqual(["resources:close", { rid: 7 }]);
  });

  it("passes the clipboard's refusal on, also through the paste workflow", async () => {
    desktop({ "clipboard:read_image": () => Promise.reject("The clipboard does not contain an image.") });
    await expect(read_clipboard_screenshot(accepting_intake())).rejects.toBe(
      "The clipboard does not contain an image.",
    );
    const add = vi.fn();
    await expect(paste_from_desktop_clipboard(() => read_clipboard_screenshot(accepting_intake()), add)).rejects.toBe(
      "The clipboard does not contain an image.",
    );
    expect(add).not.toHaveBeenCalled();
  });

  it("writes a PNG as an image resource and closes it even when the write fails", async () => {
    const uploads: number[][] = [];
    const calls = desktop({
      "image:from_bytes": (_args, body) => {
        uploads.push(Array.from(body!));
        return 3;
      },
      "clipboard:write_image": () => Promise.reject("The clipboard is unavailable."),
      "resources:close": () => null,
    });
    const png = new Blob([new Uint8Array([137, 80])], { type: "image/png" });
    await expect(copy_png_to_clipboard(png, CLIPBOARD_DESTINATION.send)).rejects.toBe("The clipboard is unavailable.");
    expect(uploads).toEqual([[137, 80]]);
    expect(calls.map(([command]) => command)).toEqual(["image:from_bytes", "clipboard:write_image", "resources:close"]);
  });

  it("copies only PNG blobs", async () => {
    const send = vi.fn(async () => undefined);
    await expect(copy_png_to_clipboard(new Blob([], { type: "image/jpeg" }), send)).rejects.toThrow(
      "Only a flattened PNG can be copied.",
    );
    expect(send).not.toHaveBeenCalled();
    expect(CLIPBOARD_DESTINATION).toMatchObject({
      id: "system-clipboard",
      label: "System clipboard",
      availability: "all-platforms",
    });
  });
});
