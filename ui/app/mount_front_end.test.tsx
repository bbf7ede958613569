import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "@testing-library/react";

vi.mock("./app_shell", () => ({ AppShell: () => <p>app shell</p> }));
vi.mock("../overlay/capture_overlay_page", () => ({
  CaptureOverlayPage: ({ monitorIndex }: { monitorIndex: number }) => <p>overlay {monitorIndex}</p>,
}));

import { mount_front_end, overlay_index_of } from "./mount_front_end";

describe("overlay_index_of", () => {
  it.each([
    ["?overlay=0", 0],
    ["?overlay=2", 2],
    ["?overlay=2.0", 2],
    ["?overlay=", 0],
    ["?overlay", 0],
    ["?overlay=%20", 0],
    ["?overlay=0x1", 1],
    ["?overlay=0b11", 3],
    ["?overlay=1e1", 10],
    ["?overlay=%203%20", 3],
    ["?overlay=1&overlay=-1", 1],
    ["?overlay=-1", null],
    ["?overlay=1.5", null],
    ["?overlay=one", null],
    ["?overlay=Infinity", null],
    ["?admin=1", null],
    ["", null],
  ])("%s gives %s", (search, expected) => {
    expect(overlay_index_of(search)).toBe(expected);
  });
});

describe("mount_front_end", () => {
  afterEach(() => {
    document.body.innerHTML = "";
    window.history.replaceState(null, "", "/");
  });

  it.each([
    ["/index.html?overlay=2", "overlay 2"],
    ["/index.html?overlay=x", "app shell"],
    ["/index.html#/admin", "app shell"],
  ])("renders the component for %s into #root", async (address, text) => {
    window.history.replaceState(null, "", address);
    document.body.innerHTML = '<div id="root"></div>';
    await act(async () => mount_front_end());
    expect(document.getElementById("root")?.textContent).toBe(text);
  });
});
