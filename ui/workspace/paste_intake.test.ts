import { deflateSync } from "node:zlib";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { read_clipboard_screenshot } from "../bridge/desktop_files";
import { fake_bitmap } from "../detection/testing/fake_worker";
import { on_paste } from "./paste_intake";
import { create_workspace_store, type WorkspaceStore } from "./workspace_state";
import { accepted_probe } from "../testing/accepted_probe";
import { wait_for } from "../testing/wait_for";

function paste_event({
  image,
  types = [],
  target = document.body,
}: {
  image?: File;
  types?: string[];
  target?: Element;
}) {
  const items = image ? [{ kind: "file", type: image.type, getAsFile: () => image }] : [];
  return {
    clipboardData: { items, types: image ? ["Files", ...types] : types },
    target,
    preventDefault: vi.fn(),
  } as unknown as ClipboardEvent & { preventDefault: ReturnType<typeof vi.fn> };
}

function fake_store() {
  const addScreenshot = vi.fn(async () => ({ status: "accepted" as const }));
  return {
    add_screenshot: addScreenshot,
    update: vi.fn(),
    begin_intake: () => ({ current: () => true, add_screenshot: addScreenshot }),
  } as unknown as WorkspaceStore & { add_screenshot: ReturnType<typeof vi.fn>; update: ReturnType<typeof vi.fn> };
}

beforeAll(() => {
  // jsdom's files cannot give their bytes as a promise; the intake reads them that way.
  Blob.prototype.arrayBuffer ??= function (this: Blob) {
    return new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(this);
    });
  };
});

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
  vi.unstubAllGlobals();
});

/** A desktop shell whose clipboard holds `encoded`, stating `width` x `height`; records the commands. */
function clipboard_holding(encoded: Uint8Array, width: number, height: number): string[] {
  const commands: string[] = [];
  const replies: Record<string, unknown> = {
    "clipboard:read_image": 3,
    "image:size": { width, height },
    "image:bytes": encoded,
    "resources:close": null,
  };
  window.__SNAPVEIL_DESKTOP__ = {
    invoke: vi.fn(async (command: string) => {
      commands.push(command);
      return replies[command];
    }),
    listen: vi.fn(),
  };
  return commands;
}

const u16le = (n: number) => [n & 255, (n >>> 8) & 255];
const u32le = (n: number) => [...u16le(n & 0xffff), ...u16le(n >>> 16)];
const u32be = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));
const pngChunk = (type: string, data: number[]) => [...u32be(data.length), ...ascii(type), ...data, 0, 0, 0, 0];

/** Tiny files that state large sizes (name, data, stated width and height, length): refused before anything decodes them. */
const statingLarge: Array<[string, Uint8Array, number, number, number]> = [
  [
    "a 35-byte GIF stating 8000 x 8000",
    Uint8Array.from([
      ...ascii("GIF89a"),
      ...u16le(8000),
      ...u16le(8000),
      0,
      0,
      0,
      0x2c,
      0,
      0,
      0,
      0,
      ...u16le(8000),
      ...u16le(8000),
      0,
      2,
      8,
      0x84,
      0x8f,
      0xa9,
      0xcb,
      0xed,
      0x0f,
      0xa3,
      0x9c,
      0,
      0x3b,
    ]),
    8000,
    8000,
    35,
  ],
  [
    "a 70-byte BMP stating 8000 x -8000",
    Uint8Array.from([
      ...ascii("BM"),
      ...u32le(70),
      0,
      0,
      0,
      0,
      ...u32le(54),
      ...u32le(40),
      ...u32le(8000),
      ...u32le(-8000 >>> 0),
      ...u16le(1),
      ...u16le(24),
      ...new Array(24 + 16).fill(0),
    ]),
    8000,
    8000,
    70,
  ],
  [
    "a 68-byte PNG stating 32767 x 2048",
    Uint8Array.from([
      0x89,
      ...ascii("PNG\r\n\x1a\n"),
      ...pngChunk("IHDR", [...u32be(32767), ...u32be(2048), 8, 0, 0, 0, 0]),
      ...pngChunk("IDAT", Array.from(deflateSync(new Uint8Array(300)).subarray(0, 11))),
      ...pngChunk("IEND", []),
    ]),
    32767,
    2048,
    68,
  ],
];

const desktopImage = new File([new Uint8Array(4)], "clipboard-screenshot.png", { type: "image/png" });

describe("on_paste", () => {
  it("adds a pasted image item and keeps the browser from pasting it", () => {
    const store = fake_store();
    const reader = vi.fn(async () => desktopImage);
    const image = new File([new Uint8Array(2)], "image.png", { type: "image/png" });
    const event = paste_event({ image });
    on_paste(event, { store, readDesktopClipboard: reader });
    expect(event.preventDefault).toHaveBeenCalled();
    expect(store.add_screenshot).toHaveBeenCalledWith(image);
    expect(reader).not.toHaveBeenCalled();
  });

  it.each([
    ["into a text field", () => paste_event({ target: document.createElement("input") })],
    ["into a text area", () => paste_event({ target: document.createElement("textarea") })],
    [
      "into an editable element",
      () => {
        const editable = document.createElement("div");
        editable.setAttribute("contenteditable", "true");
        const inner = document.createElement("span");
        editable.append(inner);
        return paste_event({ target: inner });
      },
    ],
    ["carrying text", () => paste_event({ types: ["text/plain"] })],
  ])("does not fall back to the desktop clipboard when pasting %s", async (_name, make) => {
    const store = fake_store();
    const reader = vi.fn(async () => desktopImage);
    const event = make();
    on_paste(event, { store, readDesktopClipboard: reader });
    await Promise.resolve();
    expect(reader).not.toHaveBeenCalled();
    expect(store.add_screenshot).not.toHaveBeenCalled();
    expect(event.preventDefault).not.toHaveBeenCalled();
  });

  it("falls back to the desktop clipboard image for a bare paste on the page", async () => {
    const store = fake_store();
    const reader = vi.fn(async () => desktopImage);
    on_paste(paste_event({}), { store, readDesktopClipboard: reader });
    await wait_for(() => expect(store.add_screenshot).toHaveBeenCalledWith(desktopImage));
  });

  it("refuses a desktop clipboard image of absurd size at once, never fetching its pixels", async () => {
    const commands: string[] = [];
    window.__SNAPVEIL_DESKTOP__ = {
      invoke: vi.fn(async (command: string) => {
        commands.push(command);
        if (command === "clipboard:read_image") return 3;
        if (command === "image:size") return { width: 16384, height: 16384 };
        return null;
      }),
      listen: vi.fn(),
    };
    const store = fake_store();
    on_paste(paste_event({}), { store, readDesktopClipboard: read_clipboard_screenshot });
    await wait_for(() =>
      expect(store.update).toHaveBeenCalledWith({ pageError: "The screenshot dimensions are invalid." }),
    );
    expect(commands).toEqual(["clipboard:read_image", "image:size", "resources:close"]);
    expect(store.add_screenshot).not.toHaveBeenCalled();
  });

  /** Pastes from a desktop clipboard holding `encoded` into a real store; the engine's decoder is a fake. */
  function paste_desktop_image(encoded: Uint8Array, width: number, height: number) {
    const decode = vi.fn(async () => fake_bitmap(width, height));
    vi.stubGlobal("createImageBitmap", decode);
    const commands = clipboard_holding(encoded, width, height);
    const store = create_workspace_store({ maxFileSizeMb: () => 20, createObjectUrl: () => "blob:x" });
    on_paste(paste_event({}), { store, readDesktopClipboard: read_clipboard_screenshot });
    return { decode, commands, store };
  }

  it.each(statingLarge)(
    "refuses %s as incomplete without decoding it",
    async (_name, encoded, width, height, length) => {
      expect(encoded.length).toBe(length);
      const { decode, commands, store } = paste_desktop_image(encoded, width, height);
      await wait_for(() => expect(store.get().pageError).toBe("This image is incomplete or cannot be read."));
      expect(decode).not.toHaveBeenCalled();
      expect(store.get().activeScreenshot).toBeNull();
      expect(commands).toEqual(["clipboard:read_image", "image:size", "image:bytes", "resources:close"]);
    },
  );

  it("passes a whole PNG from the desktop clipboard on as it came, decoded once by the intake", async () => {
    const rows = Array.from({ length: 3 }, () => [0, ...new Array(4 * 3).fill(200)]).flat();
    const encoded = Uint8Array.from([
      0x89,
      ...ascii("PNG\r\n\x1a\n"),
      ...pngChunk("IHDR", [...u32be(4), ...u32be(3), 8, 2, 0, 0, 0]),
      ...pngChunk("IDAT", Array.from(deflateSync(Uint8Array.from(rows)))),
      ...pngChunk("IEND", []),
    ]);
    const { decode, store } = paste_desktop_image(encoded, 4, 3);
    await wait_for(() => expect(store.get().activeScreenshot).not.toBeNull());
    const file = store.get().activeScreenshot!.file;
    expect([file.name, file.type, file.size]).toEqual(["clipboard-screenshot.png", "image/png", encoded.length]);
    expect(decode).toHaveBeenCalledTimes(1);
    expect(store.get().pageError).toBe("");
  });

  it.each([
    [
      "the clipboard's own refusal",
      "The clipboard does not contain an image.",
      "Could not paste the screenshot: The clipboard does not contain an image.",
    ],
    [
      "an error of the page",
      new Error("Could not encode the clipboard image."),
      "Could not paste the screenshot: Could not encode the clipboard image.",
    ],
    ["a failure without a message", undefined, "Could not paste the screenshot."],
  ])("shows %s when the desktop clipboard fails", async (_name, failure, message) => {
    const store = fake_store();
    const reader = vi.fn(() => Promise.reject(failure));
    on_paste(paste_event({}), { store, readDesktopClipboard: reader });
    await wait_for(() => expect(store.update).toHaveBeenCalledWith({ pageError: message }));
    expect(store.add_screenshot).not.toHaveBeenCalled();
  });

  it("adds nothing from a desktop clipboard read that ends after the account changed", async () => {
    const store = create_workspace_store({ maxFileSizeMb: () => 20, probeImage: accepted_probe(2, 2) });
    let finish!: () => void;
    const reader = () => new Promise<void>((done) => (finish = done)).then(() => desktopImage);
    on_paste(paste_event({}), { store, readDesktopClipboard: reader });
    store.clear();
    finish();
    await new Promise((done) => setTimeout(done));
    expect(store.get().activeScreenshot).toBeNull();
  });
});
