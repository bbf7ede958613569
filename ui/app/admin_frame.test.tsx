// The frame's screen choice on the admin route, with the account state driven by the test.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountState } from "../account/account_state";
import type { ClientConfig } from "../account/client_config";
import { account_state_fixture, profile_fixture } from "../testing/account_state_fixture";
import { AppShell } from "./app_shell";

const account = vi.hoisted(() => ({
  loading: false,
  role: "global_admin" as string | null,
  config: null as ClientConfig | null,
  signOut: async () => undefined as void,
}));

vi.mock("../account/account_state", async (original) => {
  const actual = await original<typeof import("../account/account_state")>();
  return {
    ...actual,
    useAccountState: (): AccountState =>
      account_state_fixture({
        user: account.role ? { id: "u1" } : null,
        profile: account.role ? profile_fixture({ role: account.role, email: "admin@example.test" }) : null,
        loading: account.loading,
        clientConfig: account.config,
        refreshClientConfig: async () => account.config,
        signOut: account.signOut,
      }),
  };
});

const ADMIN_CONFIG: ClientConfig = { adminAccess: { role: "global_admin", permissions: ["accounts.read"] } };

beforeEach(() => {
  account.loading = false;
  account.role = "global_admin";
  account.config = ADMIN_CONFIG;
  account.signOut = async () => undefined;
  window.history.replaceState(null, "", "/index.html");
});

const consoleShown = () => screen.queryByText("Snapveil Admin Console") !== null;
const workspaceShown = () => screen.queryByText("Drop your screenshot here") !== null;

describe("admin route in the frame", () => {
  it("opens the console from the address for an admin and goes back to the editor", () => {
    window.history.replaceState(null, "", "/index.html#/admin");
    render(<AppShell />);
    expect(consoleShown()).toBe(true);
    expect(workspaceShown()).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Back to Snapveil Editor" }));
    expect(window.location.hash).toBe("#home");
    expect(workspaceShown()).toBe(true);
  });

  it("leaves the console for the account dialog when a sign-out from it fails, so that its message shows", async () => {
    account.signOut = async () => {
      throw new Error("Could not securely sign out.");
    };
    window.history.replaceState(null, "", "/index.html#/admin");
    render(<AppShell />);
    fireEvent.click(screen.getByRole("button", { name: "Sign Out" }));
    expect(await screen.findByRole("dialog", { name: "Your Snapveil account" })).toBeInTheDocument();
    expect(consoleShown()).toBe(false);
    expect(window.location.hash).toBe("#home");
  });

  it("opens the console from the top bar button", () => {
    render(<AppShell />);
    fireEvent.click(screen.getByRole("button", { name: "Open Admin Console" }));
    expect(window.location.hash).toBe("#/admin");
    expect(consoleShown()).toBe(true);
  });

  it("keeps the route while loading and drops it once loading ends without rights", () => {
    window.history.replaceState(null, "", "/index.html#/admin");
    account.loading = true;
    account.config = null;
    const view = render(<AppShell />);
    expect(window.location.hash).toBe("#/admin");
    account.loading = false;
    view.rerender(<AppShell />);
    expect(window.location.hash).toBe("#home");
    expect(workspaceShown()).toBe(true);
  });

  it("a later hashchange to the admin route without rights is dropped again", () => {
    account.config = {};
    render(<AppShell />);
    expect(screen.queryByRole("button", { name: "Open Admin Console" })).toBeNull();
    act(() => {
      window.history.replaceState(null, "", "/index.html#/admin/users");
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(window.location.hash).toBe("#home");
    expect(workspaceShown()).toBe(true);
  });

  it("a signed-in user sees Updates with the unread count", () => {
    account.role = "member";
    account.config = {
      announcements: [
        { id: "a", title: "A", body: "", presentation: "notification", read: true },
        { id: "b", title: "B", body: "", presentation: "notification", dismissed: true },
        { id: "c", title: "C", body: "", presentation: "update_card" },
      ],
    };
    render(<AppShell />);
    expect(screen.getByRole("button", { name: "Updates and Help" })).toHaveTextContent("Updates (1)");
    expect(screen.queryByRole("button", { name: "Open Admin Console" })).toBeNull();
  });
});
