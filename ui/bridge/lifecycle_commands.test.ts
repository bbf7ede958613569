import { afterEach, describe, expect, it, vi } from "vitest";
import { pick_up_pending_capture } from "./intake_workflows";
import {
  default_lifecycle_snapshot,
  fetch_lifecycle_state,
  request_exit,
  request_region_capture,
  request_settings_update,
  take_pending_capture_file,
} from "./lifecycle_commands";

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
});

function desktop(reply: (command: string, args: Record<string, unknown>) => unknown) {
  const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => reply(command, args));
  window.__SNAPVEIL_DESKTOP__ = { invoke, listen: vi.fn() };
  return invoke;
}

describe("lifecycle wrappers in the browser preview", () => {
  it("answer with defaults or refuse with error objects, invoking nothing", async () => {
    expect(await fetch_lifecycle_state()).toEqual(default_lifecycle_snapshot());
    expect((await fetch_lifecycle_state()).startupSupported).toBe(false);
    expect(await take_pending_capture_file()).toBeNull();
    await expect(request_exit()).resolves.toBeUndefined();
    await expect(request_region_capture()).rejects.toThrow(
      "Screen capture is available only in the Snapveil desktop app.",
    );
    await expect(request_settings_update(default_lifecycle_snapshot().settings)).rejects.toThrow(
      "Desktop settings are available only in the Snapveil desktop app.",
    );
  });
});

describe("take_pending_capture_file", () => {
  it.each([
    ["bytes", new Uint8Array([137, 80]), 2],
    ["an array of byte values", [137, 80, 78], 3],
    ["an array buffer", new Uint8Array([1]).buffer, 1],
  ])("turns %s into a PNG file named after the time", async (_name, reply, size) => {
    desktop(() => reply);
    const file = await take_pending_capture_file(() => 1_700_000_000_123);
    expect(file?.name).toBe("Snapveil-capture-1700000000123.png");
    expect(file?.type).toBe("image/png");
    expect(file?.size).toBe(size);
  });

  it.each([
    ["empty bytes", new Uint8Array(0)],
    ["null", null],
  ])("gives null for %s", async (_name, reply) => {
    desktop(() => reply);
    expect(await take_pending_capture_file()).toBeNull();
  });

  it("lets a native failure reject unchanged", async () => {
    desktop(() => Promise.reject("Capture session is unavailable."));
    await expect(take_pending_capture_file()).rejects.toBe("Capture session is unavailable.");
  });
});

describe("pick_up_pending_capture", () => {
  const file = new File([new Uint8Array(1)], "c.png", { type: "image/png" });
  it.each([
    ["nothing pending", null, false, "empty", 0, 0],
    ["gate up", file, true, "queued", 1, 0],
    ["gate down", file, false, "opened", 0, 1],
  ])("%s", async (_name, pending, accessRequired, result, queued, opened) => {
    const queueCapture = vi.fn();
    const openInEditor = vi.fn();
    expect(
      await pick_up_pending_capture({
        takePendingCapture: async () => pending,
        accessRequired,
        queueCapture,
        openInEditor,
      }),
    ).toBe(result);
    expect(queueCapture).toHaveBeenCalledTimes(queued);
    expect(openInEditor).toHaveBeenCalledTimes(opened);
  });
});
