// The account dialog's views, its form checks and its two modes, over account states given
// by the test.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { account_state_fixture, profile_fixture } from "../testing/account_state_fixture";
import { AccountDialog } from "./account_dialog";
import type { AccountState } from "./account_state";

function open(auth: Partial<AccountState>, props: { isDesktop?: boolean; isGate?: boolean } = {}) {
  const onClose = vi.fn();
  const onOpenAdminConsole = vi.fn();
  const state = account_state_fixture(auth);
  const view = render(
    <AccountDialog
      auth={state}
      isDesktop={props.isDesktop ?? true}
      isGate={props.isGate ?? true}
      onClose={onClose}
      contactConfigured={false}
      onContact={() => undefined}
      onOpenAdminConsole={onOpenAdminConsole}
    />,
  );
  return { onClose, onOpenAdminConsole, state, view };
}

const field = (name: string) => screen.getByLabelText(name, { selector: "input" });
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const signedIn = (profile = profile_fixture()) => ({ user: { id: profile.id, email: profile.email }, profile });

describe("AccountDialog", () => {
  it("in the browser preview only explains that accounts need the desktop app", () => {
    open({ configured: false }, { isDesktop: false });
    expect(screen.getByRole("dialog", { name: "Sign in to Snapveil" })).toBeInTheDocument();
    expect(screen.getByText("Sign in with an account created by the Snapveil Global Admin.")).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(
      "Central account access is available in the installed desktop app.",
    );
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("shows the connecting and verifying lines while loading", () => {
    const { view } = open({ loading: true });
    expect(screen.getByRole("status")).toHaveTextContent("Connecting securely to Snapveil account services…");
    view.rerender(
      <AccountDialog
        auth={account_state_fixture({ loading: true, user: { id: "u1" } })}
        isDesktop
        isGate
        onClose={() => undefined}
        contactConfigured={false}
        onContact={() => undefined}
      />,
    );
    expect(screen.getByRole("status")).toHaveTextContent(/^Verifying .*…$/);
    expect(screen.queryByRole("button", { name: "Sign In" })).toBeNull();
  });

  it("sends the trimmed name and the password as typed, and refuses blanks without a request", async () => {
    const signIn = vi.fn(async () => undefined);
    open({ signIn });
    type("Username or email", "   ");
    type("Password", " secret ");
    fireEvent.submit(field("Password").closest("form")!);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Enter the username or email and password assigned by the Snapveil Global Admin.",
    );
    expect(signIn).not.toHaveBeenCalled();

    type("Username or email", "  Alice ");
    await act(async () => fireEvent.submit(field("Password").closest("form")!));
    expect(signIn).toHaveBeenCalledWith("Alice", " secret ");
    expect(field("Password")).toHaveValue("");
    expect(field("Username or email")).toHaveValue("  Alice ");
  });

  it("shows the account state's sign-in error above the button and flips the password's visibility", () => {
    open({ error: "Invalid login credentials" });
    expect(screen.getByRole("alert")).toHaveTextContent("Invalid login credentials");
    expect(field("Password")).toHaveAttribute("type", "password");
    fireEvent.click(screen.getByRole("button", { name: "Show password" }));
    expect(field("Password")).toHaveAttribute("type", "text");
    expect(screen.getByRole("button", { name: "Hide password" })).toBeInTheDocument();
  });

  it("offers sign-out when a signed-in user could not be verified", () => {
    const signOut = vi.fn(async () => undefined);
    open({ user: { id: "u1" }, error: "This Snapveil account is suspended. Contact the Global Admin.", signOut });
    expect(screen.getByRole("alert")).toHaveTextContent(
      "This Snapveil account is suspended. Contact the Global Admin.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  describe("temporary password change", () => {
    const pending = () => signedIn(profile_fixture({ mustChangePassword: true }));
    it.each([
      ["short", "x".repeat(11), "x".repeat(11), "Use a password between 12 and 128 characters."],
      ["long", "x".repeat(129), "x".repeat(129), "Use a password between 12 and 128 characters."],
      ["mismatch before sameness", "temporary-pass", "other-password", "The passwords do not match."],
      [
        "same as the temporary one",
        "temporary-pass",
        "temporary-pass",
        "Choose a new password different from the temporary password.",
      ],
    ])("refuses a %s new password", (_name, next, confirm, message) => {
      const changePassword = vi.fn(async () => undefined);
      open({ ...pending(), changePassword });
      expect(screen.getByRole("dialog", { name: "Change temporary password" })).toBeInTheDocument();
      type("Current temporary password", "temporary-pass");
      type("New password", next);
      type("Confirm new password", confirm);
      fireEvent.submit(field("New password").closest("form")!);
      expect(screen.getByRole("alert")).toHaveTextContent(message);
      expect(changePassword).not.toHaveBeenCalled();
    });

    it.each([12, 128])("changes a %i-character password and clears the fields", async (length) => {
      const changePassword = vi.fn(async () => undefined);
      open({ ...pending(), changePassword });
      type("Current temporary password", "temporary-pass");
      type("New password", "n".repeat(length));
      type("Confirm new password", "n".repeat(length));
      await act(async () => fireEvent.submit(field("New password").closest("form")!));
      expect(changePassword).toHaveBeenCalledWith("temporary-pass", "n".repeat(length));
      expect(field("Current temporary password")).toHaveValue("");
      expect(field("New password")).toHaveValue("");
    });

    it("shows a refusal's message, or the fallback, and keeps the typed values", async () => {
      const changePassword = vi
        .fn<AccountState["changePassword"]>()
        .mockRejectedValueOnce(new Error("Current password is incorrect."))
        .mockRejectedValueOnce(new Error(""));
      open({ ...pending(), changePassword });
      type("Current temporary password", "temporary-pass");
      type("New password", "a-new-password");
      type("Confirm new password", "a-new-password");
      const form = field("New password").closest("form")!;
      await act(async () => fireEvent.submit(form));
      expect(screen.getByRole("alert")).toHaveTextContent("Current password is incorrect.");
      await act(async () => fireEvent.submit(form));
      expect(screen.getByRole("alert")).toHaveTextContent("Could not change the password.");
      expect(field("New password")).toHaveValue("a-new-password");
    });
  });

  it("accepts the terms only once ticked, keeping an earlier failure visible while saving again", async () => {
    let finish: (error: Error) => void = () => undefined;
    const acceptTerms = vi
      .fn<AccountState["acceptTerms"]>()
      .mockRejectedValueOnce(new Error("Terms service is down."))
      .mockImplementationOnce(() => new Promise((_resolve, reject) => (finish = reject)));
    open({ ...signedIn(profile_fixture({ termsAcceptedVersion: 0 })), acceptTerms });
    expect(screen.getByRole("dialog", { name: "Review the Terms & Conditions" })).toBeInTheDocument();
    const accept = screen.getByRole("button", { name: "Accept and continue" });
    expect(accept).toBeDisabled();
    fireEvent.click(
      screen.getByRole("checkbox", { name: "I have read and agree to the Snapveil Terms & Conditions." }),
    );
    await act(async () => fireEvent.click(accept));
    expect(screen.getByRole("alert")).toHaveTextContent("Terms service is down.");
    await act(async () => fireEvent.click(accept));
    expect(screen.getByRole("button", { name: "Saving…" })).toBeDisabled();
    expect(screen.getByRole("alert")).toHaveTextContent("Terms service is down.");
    await act(async () => finish(new Error("")));
    expect(screen.getByRole("alert")).toHaveTextContent("Could not save Terms acceptance.");
  });

  it.each([
    ["read_only_admin", "alice", "Role: read only_admin · active"],
    ["user", "", "Role: user · active"],
  ])("shows the account of a %s", (role, username, line) => {
    open(signedIn(profile_fixture({ role, username })));
    expect(screen.getByRole("dialog", { name: "Your Snapveil account" })).toBeInTheDocument();
    expect(screen.getByText(line)).toBeInTheDocument();
    const bold = screen.getByText(username || "alice@snapveil.invalid", { selector: "strong" });
    expect(bold).toBeInTheDocument();
    expect(screen.queryAllByText("alice@snapveil.invalid")).toHaveLength(1);
  });

  it.each([
    ["global_admin", null, true],
    ["support_admin", null, false],
    ["support_admin", { adminAccess: { role: "support_admin", permissions: [] } }, true],
    ["user", { adminAccess: { role: "user", permissions: [] } }, false],
  ])("offers the admin console to %s with configuration %j: %s", (role, clientConfig, offered) => {
    const { onClose, onOpenAdminConsole } = open({ ...signedIn(profile_fixture({ role })), clientConfig });
    const button = screen.queryByRole("button", { name: "Open Admin Console" });
    expect(button !== null).toBe(offered);
    if (!button) return;
    fireEvent.click(button);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onOpenAdminConsole).toHaveBeenCalledTimes(1);
  });

  it("closes by Escape, the backdrop and the close button only outside gate mode", () => {
    const gate = open({}, { isGate: true });
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(gate.view.container.firstElementChild!);
    expect(screen.queryByRole("button", { name: "Close account" })).toBeNull();
    expect(gate.onClose).not.toHaveBeenCalled();
    gate.view.unmount();

    const ordinary = open(signedIn(), { isGate: false });
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(ordinary.view.container.firstElementChild!);
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.click(screen.getByRole("button", { name: "Close account" }));
    expect(ordinary.onClose).toHaveBeenCalledTimes(3);
  });
});
