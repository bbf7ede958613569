// The program's own bridge script (src/platform/gtk/page_bridge.js, run in every page
// before the page's scripts) with a fake message channel: events that arrive before the
// page's first listeners are up wait for them, reach only listeners still subscribed, and
// nothing is kept for a listener that comes later.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { NativeEvent } from "./desktop_bridge";

const SCRIPT = readFileSync(resolve(__dirname, "../../src/platform/gtk/page_bridge.js"), "utf8");

interface Shell {
  listen(event: string, handler: (event: NativeEvent) => void): Promise<() => void>;
  receive_event(event: string, payload: unknown): void;
}

/** Listen calls waiting for the program's answer, in order; `answer` gives each its listener id. */
let pendingListens: Array<{ event: string; answer: () => void }>;
let unlistened: number[];
let shell: Shell;

beforeEach(() => {
  pendingListens = [];
  unlistened = [];
  let nextId = 1;
  const channel = {
    postMessage: (text: string) => {
      const { command, args } = JSON.parse(text);
      if (command === "event:unlisten") {
        unlistened.push(args.id);
        return Promise.resolve("jnull");
      }
      const id = nextId++;
      return new Promise((reply) => pendingListens.push({ event: args.event, answer: () => reply(`j${id}`) }));
    },
  };
  Object.assign(window, { webkit: { messageHandlers: { snapveil: channel } }, __SNAPVEIL_DESKTOP__: {} });
  (0, eval)(`${SCRIPT}({"uploadPath": "snapveil://localhost/upload/"});`);
  shell = window.__SNAPVEIL_DESKTOP__ as unknown as Shell;
});

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
  delete (window as { webkit?: unknown }).webkit;
});

const nextTask = () => new Promise((done) => setTimeout(done, 0));
/** Lets the page's steps after the answers run (one task), then the bridge's hand-over (the next). */
const settle = async () => {
  await nextTask();
  await nextTask();
};

/** A subscription as the page makes it: released at once when it ended before the answer came. */
function subscribe(event: string, received: unknown[]) {
  const subscription = { active: true, release: null as (() => void) | null };
  void shell
    .listen(event, (e) => {
      if (subscription.active) received.push(e.payload);
    })
    .then((release) => {
      if (subscription.active) subscription.release = release;
      else release();
    });
  return () => {
    subscription.active = false;
    subscription.release?.();
  };
}

describe("the page bridge's events", () => {
  it("holds events until the page's first listeners are up, then hands them over in order", async () => {
    shell.receive_event("snapveil:open-settings", 1);
    shell.receive_event("snapveil:lifecycle-updated", "a");
    const settings: unknown[] = [];
    const lifecycle: unknown[] = [];
    subscribe("snapveil:open-settings", settings);
    subscribe("snapveil:lifecycle-updated", lifecycle);
    shell.receive_event("snapveil:lifecycle-updated", "b");
    pendingListens[0].answer();
    await settle();
    shell.receive_event("snapveil:lifecycle-updated", "c");
    expect(settings).toEqual([]);
    pendingListens[1].answer();
    await settle();
    expect(settings).toEqual([1]);
    expect(lifecycle).toEqual(["a", "b", "c"]);
    shell.receive_event("snapveil:lifecycle-updated", "d");
    expect(lifecycle).toEqual(["a", "b", "c", "d"]);
  });

  it("hands a held event to the listener still subscribed, not to one whose subscription ended", async () => {
    shell.receive_event("snapveil:open-settings", "held");
    const ended: unknown[] = [];
    const live: unknown[] = [];
    const endFirst = subscribe("snapveil:open-settings", ended);
    endFirst();
    subscribe("snapveil:open-settings", live);
    pendingListens[0].answer();
    pendingListens[1].answer();
    await settle();
    expect(ended).toEqual([]);
    expect(live).toEqual(["held"]);
    expect(unlistened).toEqual([1]);
  });

  it("keeps nothing for a listener that comes after the first ones are up", async () => {
    shell.receive_event("shell:drag-drop", { type: "drop", paths: ["/during/load.png"] });
    subscribe("snapveil:captured-region", []);
    pendingListens[0].answer();
    await settle();
    shell.receive_event("shell:drag-drop", { type: "drop", paths: ["/behind/the/gate.png"] });
    const drops: unknown[] = [];
    subscribe("shell:drag-drop", drops);
    pendingListens[1].answer();
    await settle();
    expect(drops).toEqual([]);
    shell.receive_event("shell:drag-drop", { type: "drop", paths: ["/gate/down.png"] });
    expect(drops).toEqual([{ type: "drop", paths: ["/gate/down.png"] }]);
  });

  it("holds the newest 32 events", async () => {
    for (let i = 0; i < 40; i += 1) shell.receive_event("snapveil:lifecycle-updated", i);
    const received: unknown[] = [];
    subscribe("snapveil:lifecycle-updated", received);
    pendingListens[0].answer();
    await settle();
    expect(received).toEqual(Array.from({ length: 32 }, (_, i) => i + 8));
  });
});
