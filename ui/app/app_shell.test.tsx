import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NativeEvent } from "../bridge/desktop_bridge";
import { account_state_fixture, profile_fixture } from "../testing/account_state_fixture";
import { AppShell } from "./app_shell";

// The real account state, a stored sign-in still being verified behind the gate, or a
// verified account with the gate down.
const account = vi.hoisted(() => ({ signedIn: false, verifying: false }));
vi.mock("../account/account_state", async (original) => {
  const actual = await original<typeof import("../account/account_state")>();
  return {
    ...actual,
    useAccountState: (isDesktop: boolean) => {
      if (account.verifying)
        return account_state_fixture({ user: { id: "u1" }, loading: true, accessRequired: true, canUseEditor: false });
      return account.signedIn
        ? account_state_fixture({ user: { id: "u1" }, profile: profile_fixture() })
        : actual.useAccountState(isDesktop);
    },
  };
});

interface FakeShell {
  invoke: ReturnType<typeof vi.fn>;
  listen: ReturnType<typeof vi.fn>;
  emit(event: string, payload?: unknown): void;
  pending: Uint8Array[];
}

/** A listener registers once the native side has answered, a task later (as in the program); `late` models that. */
function install_desktop_shell({ late = false } = {}): FakeShell {
  const handlers = new Map<string, Array<(event: NativeEvent) => void>>();
  const shell: FakeShell = {
    pending: [],
    invoke: vi.fn(async (command: string) => {
      if (command === "take_pending_capture") return shell.pending.shift() ?? new Uint8Array(0);
      if (command === "desktop_lifecycle_state")
        return {
          settings: { captureHotkey: "Ctrl+Alt+P", closeToTray: true, minimizeToTray: false, launchAtStartup: false },
          shortcutStatus: { shortcut: "Ctrl+Alt+P", registered: true, error: null },
          startupSupported: true,
        };
      return null;
    }),
    listen: vi.fn(async (event: string, handler: (event: NativeEvent) => void) => {
      if (late) await new Promise((answered) => setTimeout(answered));
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () =>
        handlers.set(
          event,
          (handlers.get(event) ?? []).filter((h) => h !== handler),
        );
    }),
    emit(event, payload) {
      for (const handler of handlers.get(event) ?? []) handler({ event, payload });
    },
  };
  window.__SNAPVEIL_DESKTOP__ = { invoke: shell.invoke, listen: shell.listen } as never;
  return shell;
}

beforeEach(() => {
  account.signedIn = false;
  account.verifying = false;
  window.history.replaceState(null, "", "/index.html");
});
afterEach(() => {
  delete window.__SNAPVEIL_DESKTOP__;
});

describe("AppShell in the browser preview", () => {
  it("shows the workspace page with the upload zone and no gate", () => {
    render(<AppShell />);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Share the screenshot.Keep the secrets.");
    expect(screen.getByText("Drop your screenshot here")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Open Snapveil account" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Updates and Help" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Open Admin Console" })).toBeNull();
  });

  it("drops an admin route without admin rights and cleans the fragment", () => {
    window.history.replaceState(null, "", "/index.html?admin#/admin");
    render(<AppShell />);
    expect(window.location.hash).toBe("#home");
    expect(window.location.search).toBe("?admin");
    expect(screen.getByText("Drop your screenshot here")).toBeInTheDocument();
  });
});

describe("AppShell in the desktop program", () => {
  it("without a configured account service shows only the gate, for good", async () => {
    install_desktop_shell();
    render(<AppShell />);
    await act(async () => {});
    expect(screen.getByRole("dialog", { name: "Sign in to Snapveil" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Account services are not configured yet. Please try again later.",
    );
    expect(screen.queryByText("Drop your screenshot here")).toBeNull();
    expect(screen.queryByRole("button", { name: "Open Snapveil account" })).toBeNull();
  });

  it("applies the lifecycle snapshot and shows native capture errors", async () => {
    account.signedIn = true;
    const shell = install_desktop_shell();
    render(<AppShell />);
    await act(async () => {});
    act(() => shell.emit("snapveil:capture-error", "Could not open capture overlay: boom"));
    expect(screen.getByRole("alert")).toHaveTextContent("Could not open capture overlay: boom");
    act(() => shell.emit("snapveil:open-settings"));
    expect(screen.getByRole("textbox", { name: "Global capture shortcut" })).toHaveValue("Ctrl+Alt+P");
  });

  it("keeps its event subscriptions as the gate falls, so a Settings request sent meanwhile opens the dialog", async () => {
    account.verifying = true;
    const shell = install_desktop_shell({ late: true });
    const { rerender } = render(<AppShell />);
    await act(() => new Promise((settled) => setTimeout(settled)));
    account.verifying = false;
    account.signedIn = true;
    act(() => rerender(<AppShell />));
    act(() => shell.emit("snapveil:open-settings"));
    await act(() => new Promise((settled) => setTimeout(settled)));
    expect(screen.getByRole("textbox", { name: "Global capture shortcut" })).toBeInTheDocument();
  });
});
