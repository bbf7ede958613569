// The console's frame: sections by permission, the active section, loading, the action
// runner, the confirmation dialog and the one-time password notice.
import { FunctionsFetchError } from "@supabase/supabase-js";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  FakeAdminPlatform,
  managed_account,
  unconfigure_account_service,
  useFakeAdminPlatform,
} from "../testing/fake_admin_platform";
import { render_admin_console } from "../testing/render_admin_console";
import { role_pill_text } from "./admin_topbar";

vi.mock("../account/account_client", async (original) =>
  (await import("../testing/fake_admin_platform")).account_client_module(await original()),
);

const OVERVIEW = {
  metrics: {
    maintenanceMode: false,
    appVersion: "0.1.0",
    totalUsers: 12,
    activeAccounts: 10,
    suspendedAccounts: 1,
    closedAccounts: 1,
    openSupportCount: 2,
  },
  recentAudit: [],
  recentAnnouncements: [],
  recentReleases: [],
};
const ALICE = managed_account("u-alice", "alice@example.test");

let fake: FakeAdminPlatform;
beforeEach(() => {
  fake = useFakeAdminPlatform()
    .reply("overview", OVERVIEW)
    .reply("users.list", { users: [ALICE] });
});

const navLabels = () =>
  within(screen.getByRole("navigation", { name: "Admin dashboard navigation" }))
    .queryAllByRole("button")
    .map((b) => b.textContent);
const activeLabel = () => screen.queryByRole("button", { current: "page" })?.textContent ?? null;
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

/** An operation whose reply waits until the test lets it go. */
function held_reply(operation: string, data: unknown) {
  let release = () => {};
  fake.answer(operation, () => new Promise((done) => (release = () => done({ data, error: null }))));
  return () => act(async () => release());
}

describe("sections by permission", () => {
  it.each([
    [
      ["*"],
      [
        "Overview",
        "Users",
        "Product Policies & Flags",
        "Announcements",
        "Release Notes",
        "Security & Audit Logs",
        "System Configuration",
        "Maintenance & Status",
        "Support & Feedback",
        "Admin Roles & Permissions",
        "Data Management",
      ],
      "Overview",
      "overview",
    ],
    [["users.read", "audit.read"], ["Users", "Security & Audit Logs"], "Users", "users.list"],
    [
      ["policies.read", "privacy.read", "support.manage", "flags.read"],
      ["Product Policies & Flags", "System Configuration", "Maintenance & Status", "Data Management"],
      "Product Policies & Flags",
      "policies.get",
    ],
    [["support.manage"], [], null, "overview"],
  ])("%j shows its sections and opens the first", async (permissions, labels, active, firstOperation) => {
    render_admin_console({ permissions });
    expect(navLabels()).toEqual(labels);
    expect(activeLabel()).toBe(active);
    await waitFor(() => expect(fake.operations()[0]).toBe(firstOperation));
  });

  it("shows the overview panel of an admin without sections once the service answers", async () => {
    render_admin_console({ permissions: [] });
    expect(await screen.findByRole("heading", { name: "Overview" })).toBeInTheDocument();
    expect(screen.getByText("Service Healthy · v0.1.0")).toHaveClass("admin-badge", "is-good");
  });

  it.each([
    ["global_admin", "GLOBAL ADMIN"],
    ["read_only_admin", "READ ONLY_ADMIN"],
    ["support", "SUPPORT"],
  ])("writes the role %s in the pill as %s", (role, text) => {
    expect(role_pill_text(role)).toBe(text);
  });
});

describe("active section", () => {
  it("moves with the sidebar only, reloading each move and each new permission list", async () => {
    const view = render_admin_console({ permissions: ["overview.read", "users.read"] });
    await waitFor(() => expect(fake.count("overview")).toBe(1));
    click("Users");
    expect(activeLabel()).toBe("Users");
    await screen.findByText("alice@example.test", { selector: ".admin-mono" });
    expect(fake.count("policies.get")).toBe(0);

    click("Users");
    expect(fake.count("users.list")).toBe(1);

    view.rerender_with({ permissions: ["overview.read", "audit.read"] });
    expect(navLabels()).toEqual(["Overview", "Security & Audit Logs"]);
    expect(activeLabel()).toBeNull();
    expect(screen.getByRole("heading", { name: "User Management" })).toBeInTheDocument();
    await waitFor(() => expect(fake.count("users.list")).toBe(2));
  });

  it("empties the notice and alert lines on every sidebar press", async () => {
    fake.refuse("users.reset-password", 403, '{"error":"Not allowed."}');
    render_admin_console();
    click("Users");
    fireEvent.click(await screen.findByRole("button", { name: "Manage" }));
    click("Reset Password");
    expect(await screen.findByRole("alert")).toHaveTextContent("Not allowed.");
    click("Users");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(fake.count("users.list")).toBe(1);
  });
});

describe("loading", () => {
  it("keeps the previous list when a load fails and empties it when the reply lacks the list", async () => {
    render_admin_console();
    click("Users");
    await screen.findByText("alice@example.test", { selector: ".admin-mono" });

    fake.refuse("users.list", 500, "not json");
    click("Refresh");
    expect(await screen.findByRole("alert")).toHaveTextContent("Edge Function returned a non-2xx status code");
    expect(screen.getByText("alice@example.test", { selector: ".admin-mono" })).toBeInTheDocument();

    fake.reply("users.list", {});
    click("Refresh");
    await waitFor(() => expect(screen.queryByText("alice@example.test", { selector: ".admin-mono" })).toBeNull());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the fallback text for a load that fails without a message", async () => {
    fake.answer("overview", () => ({ data: null, error: { name: "odd" } }));
    render_admin_console();
    expect(await screen.findByRole("alert")).toHaveTextContent("Admin request failed.");
  });

  it("says in its own words that the service cannot be reached, for loads and actions", async () => {
    const unreachable = () => ({ data: null, error: new FunctionsFetchError(new TypeError("Failed to fetch")) });
    fake.answer("overview", unreachable);
    render_admin_console();
    expect(await screen.findByRole("alert")).toHaveTextContent(/^The Snapveil account service cannot be reached\.$/);

    fake.reply("overview", OVERVIEW);
    click("Users");
    fireEvent.click((await screen.findAllByRole("button", { name: "Manage" }))[0]);
    fake.answer("users.require-password-change", unreachable);
    click("Require Password Change");
    expect(await screen.findByRole("alert")).toHaveTextContent(/^The Snapveil account service cannot be reached\.$/);
  });

  it("shows that the service is not configured for loads and actions", async () => {
    unconfigure_account_service();
    render_admin_console({ permissions: ["users.read"] });
    expect(await screen.findByRole("alert")).toHaveTextContent("Account services are not configured.");
  });
});

describe("actions", () => {
  async function open_alice() {
    const rendered = render_admin_console();
    click("Users");
    fireEvent.click((await screen.findAllByRole("button", { name: "Manage" }))[0]);
    return rendered;
  }

  it("reports success, reloads the section, then refreshes the configuration", async () => {
    const order: string[] = [];
    fake.reply("users.list", () => (order.push("users.list"), { users: [ALICE] }));
    const { onConfigChanged } = await open_alice();
    onConfigChanged.mockImplementation(async () => void order.push("config"));
    order.length = 0;
    click("Require Password Change");
    expect(await screen.findByRole("status")).toHaveTextContent("Password change flagged.");
    await waitFor(() => expect(order).toEqual(["users.list", "config"]));
    expect(fake.last("users.require-password-change")).toEqual({
      operation: "users.require-password-change",
      userId: "u-alice",
    });
  });

  it("keeps the data and reloads nothing after a failed action; keeps the notice when the refresh fails", async () => {
    fake.reply("users.require-password-change", { error: "Account is closed." });
    const { onConfigChanged } = await open_alice();
    click("Require Password Change");
    expect(await screen.findByRole("alert")).toHaveTextContent("Account is closed.");
    expect(screen.queryByRole("status")).toBeNull();
    expect(fake.count("users.list")).toBe(1);
    expect(onConfigChanged).not.toHaveBeenCalled();

    fake.reply("users.require-password-change", {});
    onConfigChanged.mockRejectedValueOnce(new Error(""));
    click("Require Password Change");
    expect(await screen.findByRole("alert")).toHaveTextContent("Operation failed.");
    expect(screen.getByRole("status")).toHaveTextContent("Password change flagged.");
  });

  it("disables Refresh while busy and reloads the section the action started in", async () => {
    const release = held_reply("users.require-password-change", {});
    await open_alice();
    click("Require Password Change");
    expect(screen.getByRole("button", { name: "Refresh" })).toBeDisabled();
    click("Overview");
    await release();
    expect(await screen.findByRole("status")).toHaveTextContent("Password change flagged.");
    expect(screen.getByRole("heading", { name: "Overview" })).toBeInTheDocument();
    expect(fake.count("users.list")).toBe(2);
    expect(screen.getByRole("button", { name: "Refresh" })).toBeEnabled();
  });

  it("runs nothing on Cancel and reports a confirmed action as completed", async () => {
    fake.reply("users.require-password-change", { error: "Earlier failure." });
    await open_alice();
    click("Require Password Change");
    await screen.findByRole("alert");
    fireEvent.change(screen.getByLabelText("Status change reason"), { target: { value: "policy breach" } });

    click("Suspend");
    const dialog = screen.getByRole("dialog", { name: "Suspend Account" });
    expect(dialog).toHaveTextContent("Suspend alice@example.test?");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent("Earlier failure.");
    expect(fake.count("users.set-status")).toBe(0);

    const release = held_reply("users.set-status", {});
    click("Suspend");
    fireEvent.mouseDown(document.querySelector(".settings-backdrop")!);
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await release();
    expect(await screen.findByRole("status")).toHaveTextContent("Action completed.");
    expect(fake.last("users.set-status")).toEqual({
      operation: "users.set-status",
      userId: "u-alice",
      status: "suspended",
      reason: "policy breach",
    });
  });

  it("keeps the one-time password through moves and Refresh until another replaces it", async () => {
    const bob = managed_account("u-bob", "bob@example.test");
    fake.reply("users.list", { users: [ALICE, bob] }).reply("users.reset-password", { temporaryPassword: "Tmp-111" });
    await open_alice();
    click("Reset Password");
    const notice = await screen.findByText("One-time temporary password for alice@example.test:");
    expect(notice.parentElement).toHaveTextContent("Tmp-111(Displayed once; user must change it at first login.)");
    click("Overview");
    click("Refresh");
    click("Users");
    expect(screen.getByText("Tmp-111")).toBeInTheDocument();

    fake.reply("users.reset-password", { temporaryPassword: "Tmp-222" });
    fireEvent.click(screen.getAllByRole("button", { name: "Manage" })[1]);
    click("Reset Password");
    expect(await screen.findByText("One-time temporary password for bob@example.test:")).toBeInTheDocument();
    expect(screen.queryByText("Tmp-111")).toBeNull();
  });
});

describe("top bar", () => {
  it("goes back to the editor and signs out, showing nothing of a failed sign-out", async () => {
    const { onBackToEditor, onSignOut } = render_admin_console();
    onSignOut.mockRejectedValueOnce(new Error("Could not securely sign out."));
    click("Back to Snapveil Editor");
    click("Sign Out");
    expect(onBackToEditor).toHaveBeenCalledOnce();
    await waitFor(() => expect(onSignOut).toHaveBeenCalledOnce());
    expect(screen.queryByText("Could not securely sign out.")).toBeNull();
  });
});

it("treats a configuration without a permission list as no permissions", async () => {
  render_admin_console({ permissions: undefined as unknown as string[], adminRole: undefined as unknown as string });
  expect(navLabels()).toEqual([]);
  await waitFor(() => expect(fake.operations()).toEqual(["overview"]));
});
