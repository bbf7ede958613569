// The overview, audit, support and data panels: badges, empty rows, the audit filter and
// the status updates of support and privacy requests.
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAdminPlatform, useFakeAdminPlatform } from "../../testing/fake_admin_platform";
import { render_admin_console } from "../../testing/render_admin_console";
import type { AuditLogEntry } from "../admin_records";
import { filter_audit_entries } from "./audit_section";

vi.mock("../../account/account_client", async (original) =>
  (await import("../../testing/fake_admin_platform")).account_client_module(await original()),
);

const METRICS = {
  maintenanceMode: true,
  appVersion: "0.3.1",
  totalUsers: 9,
  newUsersToday: 1,
  newUsersWeek: 2,
  newUsersMonth: 3,
  activeAccounts: 7,
  suspendedAccounts: 1,
  closedAccounts: 1,
  openSupportCount: 4,
};
const entry = (
  id: string,
  actorEmail: string,
  action: string,
  resourceType: string,
  resourceId: string,
): AuditLogEntry => ({
  id,
  actor_email: actorEmail,
  actor_role: "global_admin",
  action,
  resource_type: resourceType,
  resource_id: resourceId,
  correlation_id: `corr-${id}`,
  created_at: "2026-12-01T10:00:00Z",
});
const AUDIT = [
  entry("a1", "Root@Example.test", "users.delete", "account", "u-42"),
  entry("a2", "mara@example.test", "policies.update", "policy", "7"),
];

let fake: FakeAdminPlatform;
let privacyRequests: { id: string; account_id: string; request_type: string; status: string; created_at: string }[];
let supportRequests: { id: string; category: string; subject: string; message: string; status: string }[];
beforeEach(() => {
  supportRequests = [
    { id: "s1", category: "bug", subject: "Export greyed", message: "Stays disabled.", status: "resolved" },
  ];
  privacyRequests = [
    { id: "pr1", account_id: "u-1", request_type: "export", status: "pending", created_at: "2026-12-01T10:00:00Z" },
    { id: "pr2", account_id: "u-2", request_type: "deletion", status: "completed", created_at: "2026-11-01T10:00:00Z" },
  ];
  fake = useFakeAdminPlatform()
    .reply("overview", {
      metrics: METRICS,
      recentAudit: [],
      recentAnnouncements: [{ id: "n1", status: "draft", title: "Presets" }],
      recentReleases: [],
    })
    .reply("support.list", () => ({ requests: supportRequests }))
    .answer("support.update", (body) => {
      // The request takes the given status, whatever it had.
      supportRequests = supportRequests.map((request) =>
        request.id === body.id ? { ...request, status: String(body.status) } : request,
      );
      return { data: { ok: true }, error: null };
    })
    .reply("privacy.list", () => ({ requests: privacyRequests, termsAcceptances: [{}, {}] }))
    .reply("audit.list", { auditLogs: AUDIT });
});

const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("overview", () => {
  it("shows maintenance in the warn tone, the figures and an empty audit trail", async () => {
    render_admin_console();
    expect(await screen.findByText("Maintenance Mode ON · v0.3.1")).toHaveClass("admin-badge", "is-warn");
    expect(screen.getByText("+1 today · +2 7d · +3 30d")).toBeInTheDocument();
    expect(screen.getByText("7 active")).toBeInTheDocument();
    expect(screen.getByText("1 suspended · 1 closed")).toBeInTheDocument();
    expect(screen.getByRole("cell", { name: "No audit entries yet." })).toHaveAttribute("colspan", "4");
    expect(screen.getByRole("listitem")).toHaveTextContent("[draft] Presets");
  });

  it("keeps the last overview when a later load fails", async () => {
    render_admin_console();
    await screen.findByText("7 active");
    fake.reply("overview", { error: "Service busy." });
    click("Refresh");
    expect(await screen.findByRole("alert")).toHaveTextContent("Service busy.");
    expect(screen.getByText("7 active")).toBeInTheDocument();
  });
});

describe("audit filter", () => {
  it.each([
    ["", ["a1", "a2"]],
    ["   ", ["a1", "a2"]],
    ["ROOT@", ["a1"]],
    ["delete account", ["a1"]],
    ["u-42", ["a1"]],
    ["corr-a1", []],
    ["global_admin", []],
  ])("%j keeps %j", (filter, ids) => {
    expect(filter_audit_entries(AUDIT, filter).map((item) => item.id)).toEqual(ids);
  });

  it("narrows the table as the admin types", async () => {
    render_admin_console();
    click("Security & Audit Logs");
    await screen.findByText("policies.update");
    fireEvent.change(screen.getByPlaceholderText("Filter by actor, action, or resource…"), {
      target: { value: "policy 7" },
    });
    expect(screen.queryByText("users.delete")).toBeNull();
    expect(screen.getByText("policy (7)")).toBeInTheDocument();
  });
});

describe("support", () => {
  it.each([
    ["In Progress", { status: "in_progress" }, "Marked in progress."],
    ["Resolve", { status: "resolved", publicResponse: "Resolved by Snapveil support." }, "Marked resolved."],
  ])("offers %s on a resolved request, sends it and shows the status it took", async (button, sent, notice) => {
    render_admin_console();
    click("Support & Feedback");
    await screen.findByText("Export greyed");
    click(button);
    await screen.findByText(notice);
    expect(fake.last("support.update")).toEqual({ operation: "support.update", id: "s1", ...sent });
    expect(await screen.findByText(sent.status)).toBeInTheDocument();
  });

  it("shows the requests without actions to an admin without support.manage, and the empty row", async () => {
    render_admin_console({ permissions: ["support.read"] });
    await screen.findByText("Export greyed");
    expect(screen.queryByRole("button", { name: "Resolve" })).toBeNull();
    fake.reply("support.list", {});
    click("Refresh");
    expect(await screen.findByRole("cell", { name: "No support requests submitted yet." })).toHaveAttribute(
      "colspan",
      "4",
    );
  });
});

describe("data management", () => {
  it("completes only pending requests, for global admins, and the reload drops the button", async () => {
    fake.reply("policies.get", { policy: { data_retention_days: 180 } });
    render_admin_console();
    click("Data Management");
    await screen.findByText("export");
    expect(screen.getByText("180 days")).toBeInTheDocument();
    expect(screen.getByText("Recorded Terms & Conditions acceptances: 2")).toBeInTheDocument();
    expect(within(screen.getByText("u-2").closest("tr")!).queryByRole("button")).toBeNull();

    privacyRequests = [{ ...privacyRequests[0], status: "completed" }, privacyRequests[1]];
    click("Complete");
    await screen.findByText("Privacy request marked completed.");
    expect(fake.last("privacy.update")).toEqual({ operation: "privacy.update", id: "pr1", status: "completed" });
    await waitFor(() => expect(screen.queryByRole("button", { name: "Complete" })).toBeNull());
  });

  it("shows 365 days without policies.read, no Complete without *, and the empty row", async () => {
    render_admin_console({ permissions: ["privacy.read"] });
    await screen.findByText("export");
    expect(fake.count("policies.get")).toBe(0);
    expect(screen.getByText("365 days")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Complete" })).toBeNull();
    fake.reply("privacy.list", { termsAcceptances: [] });
    click("Refresh");
    expect(await screen.findByRole("cell", { name: "No pending data export/deletion requests." })).toHaveAttribute(
      "colspan",
      "5",
    );
    expect(screen.getByText("Recorded Terms & Conditions acceptances: 0")).toBeInTheDocument();
  });

  it("counts every recorded acceptance when the service lists only the latest", async () => {
    fake.reply("privacy.list", { requests: [], termsAcceptances: [{}, {}], termsAcceptanceTotal: 1500 });
    render_admin_console();
    click("Data Management");
    expect(await screen.findByText("Recorded Terms & Conditions acceptances: 1500")).toBeInTheDocument();
  });
});
