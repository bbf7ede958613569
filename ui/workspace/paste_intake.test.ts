import { afterEach, describe, expect, it, vi } from "vitest";
import { read_clipboard_screenshot } from "../bridge/desktop_files";
import { on_paste } from "./paste_intake";
import type { WorkspaceStore } from "./workspace_state";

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
  return {
    add_screenshot: vi.fn(async () => ({ status: "accepted" as const })),
    update: vi.fn(),
  } as unknown as WorkspaceStore & { add_screenshot: ReturnType<typeof vi.fn>; update: ReturnType<typeof vi.fn> };
}

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
});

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
    await vi.waitFor(() => expect(store.add_screenshot).toHaveBeenCalledWith(desktopImage));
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
    await vi.waitFor(() =>
      expect(store.update).toHaveBeenCalledWith({ pageError: "The screenshot dimensions are invalid." }),
    );
    expect(commands).toEqual(["clipboard:read_image", "image:size", "resources:close"]);
    expect(store.add_screenshot).not.toHaveBeenCalled();
  });

  it("ignores a failing desktop clipboard", async () => {
    const store = fake_store();
    const reader = vi.fn(async () => {
      throw "The clipboard holds no image.";
    });
    on_paste(paste_event({}), { store, readDesktopClipboard: reader });
    await vi.waitFor(() => expect(reader).toHaveBeenCalled());
    expect(store.add_screenshot).not.toHaveBeenCalled();
  });
});
