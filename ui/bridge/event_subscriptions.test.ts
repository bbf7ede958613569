import { afterEach, describe, expect, it, vi } from "vitest";
import type { NativeEvent } from "./desktop_bridge";
import { subscribe_native_events } from "./event_subscriptions";

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
});

/** A shell whose subscriptions resolve only when the test says so. */
function deferred_shell() {
  const pending: Array<{
    event: string;
    handler: (event: NativeEvent) => void;
    resolve: () => void;
    release: () => void;
  }> = [];
  window.__SNAPVEIL_DESKTOP__ = {
    invoke: vi.fn(),
    listen: (event, handler) =>
      new Promise((resolve, reject) => {
        if (event === "snapveil:broken") return reject("Invalid event name.");
        const release = vi.fn();
        pending.push({ event, handler, release, resolve: () => resolve(release) });
      }),
  };
  return pending;
}

const flush = () => new Promise((resolve) => setTimeout(resolve));

describe("subscribe_native_events", () => {
  it("runs handlers while mounted and releases every subscription at unmount", async () => {
    const pending = deferred_shell();
    const seen: unknown[] = [];
    const stop = subscribe_native_events([
      ["snapveil:open-settings", (payload) => seen.push(["settings", payload])],
      ["snapveil:capture-error", (payload) => seen.push(["error", payload])],
    ]);
    pending.forEach((p) => p.resolve());
    await flush();
    pending[1].handler({ event: "snapveil:capture-error", payload: "Could not capture a display: x" });
    expect(seen).toEqual([["error", "Could not capture a display: x"]]);
    stop();
    pending[0].handler({ event: "snapveil:open-settings", payload: null });
    expect(seen).toHaveLength(1);
    expect(pending.every((p) => vi.mocked(p.release).mock.calls.length === 1)).toBe(true);
  });

  it("releases a subscription that resolves after unmount at once, and ignores a failed one", async () => {
    const pending = deferred_shell();
    const handler = vi.fn();
    const stop = subscribe_native_events([
      ["snapveil:captured-region", handler],
      ["snapveil:broken", handler],
    ]);
    stop();
    pending[0].resolve();
    await flush();
    expect(pending[0].release).toHaveBeenCalledTimes(1);
    pending[0].handler({ event: "snapveil:captured-region", payload: null });
    expect(handler).not.toHaveBeenCalled();
  });
});
