// The policy, flag, system and maintenance panels: what each button sends, which asks
// first, and what an admin without `*` or `flags.read` sees.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAdminPlatform, useFakeAdminPlatform } from "../../testing/fake_admin_platform";
import { render_admin_console } from "../../testing/render_admin_console";
import type { FeatureFlag, ProductPolicy } from "../admin_records";

vi.mock("../../account/account_client", async (original) =>
  (await import("../../testing/fake_admin_platform")).account_client_module(await original()),
);

const POLICY: ProductPolicy = {
  version: 7,
  max_file_size_mb: 20,
  min_supported_app_version: "0.1.0",
  current_terms_version: 2,
  support_url: "https://support.example.test",
  maintenance_mode: false,
  maintenance_allow_local_tools: true,
  maintenance_message: "",
};
const flag = (key: string, enabled: boolean, killSwitch: boolean): FeatureFlag => ({
  key,
  name: key,
  description: "",
  enabled,
  kill_switch: killSwitch,
  rollout_percentage: 50,
});
const FLAGS = [flag("face_detection", true, false), flag("qr_barcode_scan", false, true)];
const HISTORY = [
  { id: "p7", version: 7, reason: "Raised terms", created_at: "2026-11-30T10:00:00Z" },
  { id: "p6", version: 6, reason: "Earlier", created_at: "2026-11-01T10:00:00Z" },
];

let fake: FakeAdminPlatform;
beforeEach(() => {
  fake = useFakeAdminPlatform()
    .reply("policies.get", { policy: POLICY, history: HISTORY })
    .reply("flags.list", { flags: FLAGS });
});

const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const rowOf = (text: string) => screen.getByText(text, { selector: "td" }).closest("tr")!;
const DEFAULT_REASON = "Policy updated via Global Admin Console";

async function open_section(label: string, permissions = ["*"]) {
  render_admin_console({ permissions });
  fireEvent.click(screen.getByRole("button", { name: label }));
  await waitFor(() => expect(fake.count("policies.get")).toBeGreaterThan(0));
}

const POLICY_MEMBERS = {
  minSupportedAppVersion: "0.1.0",
  currentTermsVersion: 2,
  supportUrl: "https://support.example.test",
};

const typeSize = (typed: string, sent: number) => async () => {
  type("Max Screenshot File Size (MB)", typed);
  expect(screen.getByLabelText("Max Screenshot File Size (MB)")).toHaveValue(sent);
};

it.each([
  [
    'publishes the four policy members with the default reason when the size field reads ""',
    {
      edit: typeSize("", 0),
      submit: "Publish Policy v8",
      notice: "Product policy updated.",
      sent: { maxFileSizeMb: 0, ...POLICY_MEMBERS, reason: DEFAULT_REASON },
    },
  ],
  [
    'publishes the four policy members with the default reason when the size field reads "500"',
    {
      edit: typeSize("500", 500),
      submit: "Publish Policy v8",
      notice: "Product policy updated.",
      sent: { maxFileSizeMb: 500, ...POLICY_MEMBERS, reason: DEFAULT_REASON },
    },
  ],
  [
    "saves the three maintenance members with the reason typed on the policies panel",
    {
      edit: async () => {
        type("Change Reason", "Weekend upgrade");
        click("Maintenance & Status");
        await waitFor(() => expect(fake.count("policies.get")).toBe(2));
        fireEvent.click(screen.getByLabelText("Enable Maintenance Mode"));
        type("Maintenance Notice", "Back at 03:00 UTC");
      },
      submit: "Save Maintenance Status",
      notice: "Maintenance settings saved.",
      sent: {
        maintenanceMode: true,
        maintenanceMessage: "Back at 03:00 UTC",
        maintenanceAllowLocalTools: true,
        reason: "Weekend upgrade",
      },
    },
  ],
])("%s", async (_title, { edit, submit, notice, sent }) => {
  await open_section("Product Policies & Flags");
  await screen.findByRole("heading", { name: "Product Policies (v7)" });
  await edit();
  click(submit);
  await screen.findByText(notice);
  expect(fake.last("policies.update")).toEqual({ operation: "policies.update", ...sent });
});

describe("policies panel", () => {
  it("keeps the edited fields after a refused publish and sends the typed reason untrimmed", async () => {
    fake.reply("policies.update", { error: "Terms version cannot go down." });
    await open_section("Product Policies & Flags");
    await screen.findByRole("heading", { name: "Product Policies (v7)" });
    type("Current Terms Version", "1");
    type("Change Reason", " rollback terms ");
    click("Publish Policy v8");
    expect(await screen.findByRole("alert")).toHaveTextContent("Terms version cannot go down.");
    expect(screen.getByLabelText("Current Terms Version")).toHaveValue(1);
    expect(fake.last("policies.update")).toMatchObject({ currentTermsVersion: 1, reason: " rollback terms " });
    expect(fake.count("policies.get")).toBe(1);
  });

  it.each([
    ["face_detection", "Disable", { enabled: false }, "Flag face_detection updated."],
    ["qr_barcode_scan", "Enable", { enabled: true }, "Flag qr_barcode_scan updated."],
  ])("switches %s with %s at once", async (key, button, sent, notice) => {
    await open_section("Product Policies & Flags");
    fireEvent.click(within(await waitFor(() => rowOf(key))).getByRole("button", { name: button }));
    await screen.findByText(notice);
    expect(fake.last("flags.upsert")).toEqual({ operation: "flags.upsert", key, ...sent });
  });

  it.each([
    ["face_detection", "Normal", "Kill Switch", "Immediately kill face_detection?", true],
    ["qr_barcode_scan", "KILLED", "Clear Kill", "Immediately restore qr_barcode_scan?", false],
  ])("asks before toggling the kill switch of %s", async (key, badge, button, question, killSwitch) => {
    await open_section("Product Policies & Flags");
    const row = await waitFor(() => rowOf(key));
    expect(within(row).getByText(badge)).toHaveClass(badge === "KILLED" ? "is-danger" : "is-good");
    fireEvent.click(within(row).getByRole("button", { name: button }));
    expect(screen.getByRole("dialog", { name: "Toggle Kill Switch" })).toHaveTextContent(question);
    click("Confirm");
    await screen.findByText("Action completed.");
    expect(fake.last("flags.upsert")).toEqual({ operation: "flags.upsert", key, killSwitch });
  });

  it("offers rollback on every version but the current one, after confirmation", async () => {
    await open_section("Product Policies & Flags");
    await screen.findByText("Raised terms");
    expect(within(rowOf("v7")).queryByRole("button", { name: "Rollback" })).toBeNull();
    fireEvent.click(within(rowOf("v6")).getByRole("button", { name: "Rollback" }));
    expect(screen.getByRole("dialog", { name: "Rollback Policy" })).toHaveTextContent("Restore policy version v6?");
    click("Confirm");
    await screen.findByText("Action completed.");
    expect(fake.last("policies.rollback")).toEqual({ operation: "policies.rollback", version: 6 });
  });

  it("lets an admin without * and flags.read see the fields but send nothing", async () => {
    await open_section("Product Policies & Flags", ["policies.read"]);
    await screen.findByRole("heading", { name: "Product Policies (v7)" });
    expect(fake.count("flags.list")).toBe(0);
    type("Support URL", "https://elsewhere.example.test");
    expect(screen.getByLabelText("Support URL")).toHaveValue("https://elsewhere.example.test");
    expect(screen.queryByRole("button", { name: /Publish Policy/ })).toBeNull();
    expect(screen.queryByRole("button", { name: "Rollback" })).toBeNull();
    const flagsCard = screen.getByRole("heading", { name: "Feature Flags & Kill Switches" }).closest("section")!;
    expect(within(flagsCard).getAllByRole("row")).toHaveLength(1);
  });
});

describe("maintenance panel", () => {
  it("shows nothing while no policy is held, and the system panel its defaults", async () => {
    fake.reply("policies.get", { history: [] });
    await open_section("Maintenance & Status");
    expect(screen.queryByRole("heading", { name: "Maintenance & Service Status" })).toBeNull();
    click("System Configuration");
    expect(screen.getByText("Max file size (20 MB), min supported version (0.1.0)")).toBeInTheDocument();
  });

  it("shows the held policy's figures in the system panel", async () => {
    fake.reply("policies.get", { policy: { ...POLICY, max_file_size_mb: 35, min_supported_app_version: "0.2.0" } });
    await open_section("System Configuration");
    expect(await screen.findByText("Max file size (35 MB), min supported version (0.2.0)")).toBeInTheDocument();
  });
});
