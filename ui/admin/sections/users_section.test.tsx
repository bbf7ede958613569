// The users and roles panels: provisioning, filter, inspector actions and role changes.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAdminPlatform, managed_account, useFakeAdminPlatform } from "../../testing/fake_admin_platform";
import { render_admin_console } from "../../testing/render_admin_console";
import type { ManagedAccount } from "../admin_records";
import { filter_accounts } from "./users_state";

vi.mock("../../account/account_client", async (original) =>
  (await import("../../testing/fake_admin_platform")).account_client_module(await original()),
);

const ALICE = managed_account("u-alice-7f3a", "alice@example.test", { username: "alice", adminNotes: "stored note" });
const BOB = managed_account("u-bob-91cc", "bob@example.test", { accountStatus: "suspended", role: "support_admin" });
const CAROL = managed_account("u-carol-0d2e", "carol@example.test", { accountStatus: "closed" });

let fake: FakeAdminPlatform;
let accounts: ManagedAccount[];
beforeEach(() => {
  accounts = [ALICE, BOB, CAROL];
  fake = useFakeAdminPlatform().reply("users.list", () => ({ users: accounts }));
});

const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const rowOf = (email: string) => screen.getByText(email, { selector: ".admin-mono" }).closest("tr")!;

async function open_users(permissions = ["*"]) {
  render_admin_console({ permissions });
  if (permissions.includes("*")) click("Users");
  await screen.findByText("alice@example.test", { selector: ".admin-mono" });
}

async function inspect(email: string) {
  fireEvent.click(within(rowOf(email)).getByRole("button", { name: "Manage" }));
  return screen.findByRole("heading", { name: `Managing: ${email}` });
}

describe("account filter", () => {
  it.each([
    ["", "all", ["u-alice-7f3a", "u-bob-91cc", "u-carol-0d2e"]],
    ["  BOB-91  ", "all", ["u-bob-91cc"]],
    ["ALICE", "all", ["u-alice-7f3a"]],
    ["", "closed", ["u-carol-0d2e"]],
    ["example", "suspended", ["u-bob-91cc"]],
    ["alice", "closed", []],
  ] as const)("search %j with status %s", (search, status, ids) => {
    expect(filter_accounts(accounts, search, status).map((account) => account.id)).toEqual(ids);
  });
});

describe("provisioning", () => {
  it("creates with the trimmed name, names the returned e-mail in the password notice and keeps the role", async () => {
    fake.reply("users.create", { user: { email: "dave@snapveil.invalid" }, temporaryPassword: "Xy7-temp" });
    await open_users();
    type("Username or email", "  dave  ");
    fireEvent.change(screen.getByLabelText("Role"), { target: { value: "support_admin" } });
    click("Create account with temporary password");
    await screen.findByText("Account created with forced temporary password change.");
    expect(fake.last("users.create")).toEqual({ operation: "users.create", username: "dave", role: "support_admin" });
    expect(screen.getByText("One-time temporary password for dave@snapveil.invalid:")).toBeInTheDocument();
    expect(screen.getByText("Xy7-temp")).toBeInTheDocument();
    expect(screen.getByLabelText("Username or email")).toHaveValue("");
    expect(screen.getByLabelText("Role")).toHaveValue("support_admin");
  });

  it("sends a name of blanks as empty text and keeps the name when the service refuses", async () => {
    fake.reply("users.create", { error: "Username is required." });
    await open_users();
    type("Username or email", "   ");
    click("Create account with temporary password");
    expect(await screen.findByRole("alert")).toHaveTextContent("Username is required.");
    expect(fake.last("users.create")).toEqual({ operation: "users.create", username: "", role: "user" });
    expect(screen.getByLabelText("Username or email")).toHaveValue("   ");
    expect(screen.queryByText(/One-time temporary password/)).toBeNull();
  });
});

describe("inspector", () => {
  it.each([
    ["abcd", false, "  abcd  "],
    ["abcde", true, "  abcde  "],
  ])("a reason that trims to %s enables the status buttons: %s", async (_, enabled, reason) => {
    await open_users();
    await inspect("alice@example.test");
    type("Status change reason", reason);
    expect(screen.getByRole("button", { name: "Suspend" }).hasAttribute("disabled")).toBe(!enabled);
    await inspect("bob@example.test");
    expect(screen.getByLabelText("Status change reason")).toHaveValue(reason);
    expect(screen.getByRole("button", { name: "Reactivate" }).hasAttribute("disabled")).toBe(!enabled);
  });

  it("reactivates at once with the trimmed reason, and the reload brings back the stored note", async () => {
    await open_users();
    await inspect("bob@example.test");
    type("Status change reason", "  appeal granted ");
    accounts = [ALICE, { ...BOB, accountStatus: "active", adminNotes: "from the service" }, CAROL];
    type("Private Admin Notes", "typed but unsaved");
    click("Reactivate");
    await screen.findByText("Account reactivated.");
    expect(fake.last("users.set-status")).toEqual({
      operation: "users.set-status",
      userId: "u-bob-91cc",
      status: "active",
      reason: "appeal granted",
    });
    await waitFor(() => expect(screen.getByLabelText("Private Admin Notes")).toHaveValue("from the service"));
    expect(screen.getByRole("button", { name: "Suspend" })).toBeEnabled();
  });

  it("offers a closed account no status change but the password and note actions", async () => {
    await open_users();
    await inspect("carol@example.test");
    expect(screen.queryByRole("button", { name: "Suspend" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Reactivate" })).toBeNull();
    type("Private Admin Notes", "  keep blanks ");
    click("Save Private Note");
    await screen.findByText("Admin notes saved.");
    expect(fake.last("users.set-note")).toEqual({
      operation: "users.set-note",
      userId: "u-carol-0d2e",
      notes: "  keep blanks ",
    });
    fake.reply("users.reset-password", { temporaryPassword: "Carol-tmp" });
    click("Reset Password");
    expect(await screen.findByText("One-time temporary password for carol@example.test:")).toBeInTheDocument();
  });

  it("stays open while the search hides the row, and closes after a confirmed delete", async () => {
    await open_users();
    await inspect("alice@example.test");
    type("Search accounts", "carol");
    expect(screen.queryByText("alice@example.test", { selector: ".admin-mono" })).toBeNull();
    expect(screen.getByRole("heading", { name: "Managing: alice@example.test" })).toBeInTheDocument();

    click("Delete Account Permanently");
    const dialog = screen.getByRole("dialog", { name: "Delete User Account" });
    expect(dialog).toHaveTextContent("Permanently delete alice@example.test? This cannot be undone.");
    accounts = [BOB, CAROL];
    fireEvent.click(within(dialog).getByRole("button", { name: "Confirm" }));
    await screen.findByText("Action completed.");
    expect(fake.last("users.delete")).toEqual({ operation: "users.delete", userId: "u-alice-7f3a" });
    expect(screen.queryByRole("region", { name: "Account inspector" })).toBeNull();
  });

  it("without * shows neither the provisioning form, the delete button nor the roles section", async () => {
    await open_users(["users.read"]);
    expect(screen.queryByRole("button", { name: "Create account with temporary password" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Admin Roles & Permissions" })).toBeNull();
    await inspect("alice@example.test");
    expect(screen.queryByRole("button", { name: "Delete Account Permanently" })).toBeNull();
    expect(screen.getByRole("button", { name: "Require Password Change" })).toBeEnabled();
  });
});

describe("roles", () => {
  it("lists every account whatever the users search, and changes a role only once confirmed", async () => {
    await open_users();
    type("Search accounts", "carol");
    click("Admin Roles & Permissions");
    await waitFor(() => expect(fake.count("users.list")).toBe(2));
    const select = screen.getByLabelText("Change role of bob@example.test");
    expect(screen.getAllByRole("combobox")).toHaveLength(3);

    fireEvent.change(select, { target: { value: "global_admin" } });
    const dialog = screen.getByRole("dialog", { name: "Change Account Role" });
    expect(dialog).toHaveTextContent("Set bob@example.test role to global_admin?");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(select).toHaveValue("support_admin");
    expect(fake.count("users.set-role")).toBe(0);

    fireEvent.change(select, { target: { value: "read_only_admin" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm" }));
    await screen.findByText("Action completed.");
    expect(fake.last("users.set-role")).toEqual({
      operation: "users.set-role",
      userId: "u-bob-91cc",
      role: "read_only_admin",
    });
    expect(select).toHaveValue("support_admin");
  });
});
