// The frame's road of a captured region: opened at once with the gate down, held back
// (one, the latest) while the gate is up, never reported as opened when refused, and
// gone with the account that captured it.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountState } from "../account/account_state";
import { account_state_fixture } from "../testing/account_state_fixture";
import type { NativeEvent } from "../bridge/desktop_bridge";
import type { ProbeResult } from "../workspace/image_probe";
import { accepted_probe } from "../testing/accepted_probe";
import { AppShell, CAPTURE_OPENED_STATUS } from "./app_shell";

const account = vi.hoisted(() => ({ accessRequired: false, userId: "u1" as string | null }));
const probe = vi.hoisted(() => ({ next: null as ProbeResult | null }));
const scanned = vi.hoisted(() => ({ files: [] as string[] }));

// The engines stay out of these tests; a started scan is recorded and keeps running.
vi.mock("../detection/scan/scan_stages", () => ({
  LOCAL_SCAN_STAGES: {
    recognize: (image: { file: File }) => {
      scanned.files.push(image.file.name);
      return new Promise(() => undefined);
    },
    scanCodes: async () => [],
    scanFaces: async () => [],
  },
}));

vi.mock("../account/account_state", async (original) => {
  const actual = await original<typeof import("../account/account_state")>();
  return {
    ...actual,
    useAccountState: (): AccountState =>
      account_state_fixture({
        accessRequired: account.accessRequired,
        user: account.userId === null ? null : { id: account.userId },
      }),
  };
});

vi.mock("../workspace/image_probe", async (original) => {
  const actual = await original<typeof import("../workspace/image_probe")>();
  return {
    ...actual,
    probe_image_file: async (file: Blob) => probe.next ?? (await accepted_probe(800, 600)(file)),
  };
});

let emit: (event: string, payload?: unknown) => void;
let pending: Uint8Array[];
let reports: Array<{ holding: boolean; image: boolean }>;
let now = 1000;

beforeEach(() => {
  account.accessRequired = false;
  account.userId = "u1";
  probe.next = null;
  scanned.files = [];
  pending = [];
  reports = [];
  now = 1000;
  vi.spyOn(Date, "now").mockImplementation(() => now);
  const handlers = new Map<string, Array<(event: NativeEvent) => void>>();
  emit = (event, payload) => {
    for (const handler of handlers.get(event) ?? []) handler({ event, payload });
  };
  window.__SNAPVEIL_DESKTOP__ = {
    invoke: async (command: string, args: Record<string, unknown>) => {
      if (command === "take_pending_capture") return pending.shift() ?? new Uint8Array(0);
      if (command === "report_page_holding") reports.push(args as { holding: boolean; image: boolean });
      if (command === "desktop_lifecycle_state") throw "Shortcut state is unavailable.";
      return null;
    },
    listen: async (event: string, handler: (event: NativeEvent) => void) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () =>
        handlers.set(
          event,
          (handlers.get(event) ?? []).filter((h) => h !== handler),
        );
    },
  };
});

afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
  vi.restoreAllMocks();
});

async function capture(at: number) {
  now = at;
  pending.push(new Uint8Array([1, 2, 3]));
  await act(async () => emit("snapveil:captured-region"));
  await act(async () => {});
}

function shown_file_name(): string | null {
  return document.querySelector(".file-copy strong")?.textContent ?? null;
}

function open_settings_status(): string {
  fireEvent.click(screen.getByRole("button", { name: "Open integrations settings" }));
  return document.querySelector(".integrations-settings .integration-message")?.textContent ?? "";
}

describe("captured regions", () => {
  it("opens a capture at once with the gate down, closing the settings dialog", async () => {
    render(<AppShell />);
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Open integrations settings" }));
    await capture(2000);
    expect(document.querySelector(".integrations-settings")).toBeNull();
    expect(shown_file_name()).toBe("Snapveil-capture-2000.png");
    expect(scanned.files).toEqual(["Snapveil-capture-2000.png"]);
    expect(open_settings_status()).toBe(CAPTURE_OPENED_STATUS);
  });

  it.each([
    ["one capture behind the gate", [3000], "Snapveil-capture-3000.png"],
    ["two captures behind the gate: only the later one opens", [3000, 4000], "Snapveil-capture-4000.png"],
  ])("%s", async (_name, times, expected) => {
    account.accessRequired = true;
    const view = render(<AppShell />);
    await act(async () => {});
    for (const at of times) await capture(at);
    expect(shown_file_name()).toBeNull();
    account.accessRequired = false;
    view.rerender(<AppShell />);
    await act(async () => {});
    expect(shown_file_name()).toBe(expected);
    expect(scanned.files).toEqual([expected]);
    expect(open_settings_status()).toBe("");
  });

  it("a refused capture reports the refusal, never that it opened, and keeps the loaded image", async () => {
    render(<AppShell />);
    await act(async () => {});
    await capture(5000);
    probe.next = { ok: false, reason: "dimensions" };
    await capture(6000);
    expect(shown_file_name()).toBe("Snapveil-capture-5000.png");
    expect(screen.getByRole("alert")).toHaveTextContent("The screenshot dimensions are invalid.");
    expect(open_settings_status()).toBe("The screenshot dimensions are invalid.");
  });

  it("a failed pick-up shows the default message in both status lines", async () => {
    render(<AppShell />);
    await act(async () => {});
    window.__SNAPVEIL_DESKTOP__!.invoke = async () => {
      throw "take failed";
    };
    await act(async () => emit("snapveil:captured-region"));
    expect(screen.getByRole("alert")).toHaveTextContent("Could not open the captured region.");
    expect(open_settings_status()).toBe("Could not open the captured region.");
  });
});

describe("what the page holds", () => {
  it("is reported to the program as dialogs open and images come and go", async () => {
    render(<AppShell />);
    await act(async () => {});
    expect(reports).toEqual([{ holding: false, image: false }]);
    fireEvent.click(screen.getByRole("button", { name: "Open integrations settings" }));
    await act(async () => {});
    await capture(2000);
    fireEvent.click(screen.getByRole("button", { name: "Remove screenshot" }));
    await act(async () => {});
    expect(reports).toEqual([
      { holding: false, image: false },
      { holding: true, image: false },
      { holding: true, image: true },
      { holding: false, image: false },
    ]);
  });
});

describe("a change of the signed-in account", () => {
  it.each([
    ["signing out", [null, "u2"]],
    ["another account taking over at once", ["u2"]],
  ])("%s lets go of the image, its object URL and the capture notice", async (_name, accounts) => {
    const revoke = vi.spyOn(URL, "revokeObjectURL");
    const view = render(<AppShell />);
    await act(async () => {});
    await capture(7000);
    expect(shown_file_name()).toBe("Snapveil-capture-7000.png");
    const imageUrl = screen.getByRole("img", { name: "Screenshot added for review" }).getAttribute("src");
    for (const next of accounts) {
      account.userId = next;
      account.accessRequired = next === null;
      view.rerender(<AppShell />);
      await act(async () => {});
    }
    expect(shown_file_name()).toBeNull();
    expect(screen.getByText("Drop your screenshot here")).toBeInTheDocument();
    expect(imageUrl).toMatch(/^blob:/);
    expect(revoke).toHaveBeenCalledWith(imageUrl);
    expect(open_settings_status()).toBe("");
  });

  async function switch_account(view: ReturnType<typeof render>, userId: string | null, accessRequired: boolean) {
    account.userId = userId;
    account.accessRequired = accessRequired;
    view.rerender(<AppShell />);
    await act(async () => {});
  }

  it.each([
    ["signing out, then another account signing in", [null, "u2"]],
    ["another account taking over at once", ["u2"]],
    ["signing out and in again", [null, "u1"]],
  ])("a capture held behind the gate is dropped on %s", async (_name, accounts) => {
    account.accessRequired = true;
    const view = render(<AppShell />);
    await act(async () => {});
    await capture(8000);
    for (const next of accounts) await switch_account(view, next, next === null);
    expect(shown_file_name()).toBeNull();
    expect(scanned.files).toEqual([]);
    expect(reports.at(-1)).toEqual({ holding: false, image: false });
  });

  it("a capture held while nobody is signed in opens for the account that signs in", async () => {
    account.userId = null;
    account.accessRequired = true;
    const view = render(<AppShell />);
    await act(async () => {});
    await capture(8500);
    await switch_account(view, "u2", false);
    expect(shown_file_name()).toBe("Snapveil-capture-8500.png");
  });

  it.each([
    ["the gate up", true],
    ["the gate down", false],
  ])("a capture picked up with %s that arrives after the account changed goes nowhere", async (_name, gate) => {
    account.accessRequired = gate;
    const view = render(<AppShell />);
    await act(async () => {});
    // The first pick-up takes the capture; the ones the account change starts find nothing.
    const takes: Array<(bytes: Uint8Array) => void> = [];
    const invoke = window.__SNAPVEIL_DESKTOP__!.invoke;
    window.__SNAPVEIL_DESKTOP__!.invoke = (command: string, args: Record<string, unknown>) =>
      command === "take_pending_capture" ? new Promise((done) => takes.push(done)) : invoke(command, args);
    await act(async () => emit("snapveil:captured-region"));
    await switch_account(view, null, true);
    await act(async () => takes.forEach((take, i) => take(new Uint8Array(i === 0 ? [1, 2, 3] : []))));
    await switch_account(view, "u2", false);
    expect(shown_file_name()).toBeNull();
    expect(scanned.files).toEqual([]);
  });
});
