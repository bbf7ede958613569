// The announcement and release note panels: what a save sends and empties, deletion
// without confirmation, and what an admin without `*` sees.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAdminPlatform, useFakeAdminPlatform } from "../../testing/fake_admin_platform";
import { render_admin_console } from "../../testing/render_admin_console";

vi.mock("../../account/account_client", async (original) =>
  (await import("../../testing/fake_admin_platform")).account_client_module(await original()),
);

const ANNOUNCEMENTS = [
  {
    id: "n1",
    title: "Maintenance Saturday",
    body: "Sign-in pauses.",
    status: "published",
    presentation: "banner",
    target_scope: "all",
  },
  {
    id: "n2",
    title: "New presets",
    body: "Try them.",
    status: "draft",
    presentation: "notification",
    target_scope: "users",
    readCount: 4,
    dismissCount: 1,
  },
];
const RELEASES = [
  {
    id: "r1",
    app_version: "0.1.0",
    title: "First release",
    summary: "Accounts.",
    category: "feature",
    status: "published",
  },
];

let fake: FakeAdminPlatform;
beforeEach(() => {
  fake = useFakeAdminPlatform()
    .reply("announcements.list", { announcements: ANNOUNCEMENTS })
    .reply("releases.list", { releases: RELEASES });
});

const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const values = (...labels: string[]) => labels.map((label) => (screen.getByLabelText(label) as HTMLInputElement).value);

async function open_section(label: string, permissions = ["*"]) {
  render_admin_console({ permissions });
  fireEvent.click(screen.getByRole("button", { name: label }));
  await screen.findByText(label === "Announcements" ? "Maintenance Saturday" : "First release");
}

it.each([
  [
    "Announcements sends the draft, then empties title and message and keeps the lists and importance",
    {
      section: "Announcements",
      before: () => fireEvent.click(screen.getByLabelText("Mark as important")),
      typed: {
        Title: "Outage",
        Message: " Down 10 min ",
        Presentation: "update_card",
        Status: "scheduled",
        Target: "users",
      },
      submit: "Publish / Save Announcement",
      notice: "Announcement saved.",
      sent: {
        operation: "announcements.upsert",
        title: "Outage",
        body: " Down 10 min ",
        presentation: "update_card",
        important: true,
        status: "scheduled",
        targetScope: "users",
      },
      kept: { Title: "", Message: "", Presentation: "update_card", Status: "scheduled", Target: "users" },
      after: () => expect(screen.getByLabelText("Mark as important")).toBeChecked(),
    },
  ],
  [
    "Release Notes sends important false, then empties title and summary and keeps version, category and status",
    {
      section: "Release Notes",
      before: () => expect(screen.getByLabelText("App Version")).toHaveValue("0.1.0"),
      typed: { Title: "Faster scans", Summary: "OCR runs in a worker.", Category: "improvement", Status: "draft" },
      submit: "Save Release Note",
      notice: "Release note saved.",
      sent: {
        operation: "releases.upsert",
        appVersion: "0.1.0",
        title: "Faster scans",
        summary: "OCR runs in a worker.",
        category: "improvement",
        important: false,
        status: "draft",
      },
      kept: { "App Version": "0.1.0", Title: "", Summary: "", Category: "improvement", Status: "draft" },
      after: () => expect(screen.getByText("First release").closest("tr")).toHaveTextContent("v0.1.0"),
    },
  ],
] as const)("%s", async (_title, { section, before, typed, submit, notice, sent, kept, after }) => {
  await open_section(section);
  before();
  for (const [label, value] of Object.entries(typed)) type(label, value);
  click(submit);
  await screen.findByText(notice);
  expect(fake.last(sent.operation)).toEqual(sent);
  expect(values(...Object.keys(kept))).toEqual(Object.values(kept));
  after();
});

describe("announcements", () => {
  it("keeps everything typed when the save fails", async () => {
    fake.reply("announcements.upsert", { error: "Title too long." });
    await open_section("Announcements");
    type("Title", "Outage");
    type("Message", "Down");
    click("Publish / Save Announcement");
    expect(await screen.findByRole("alert")).toHaveTextContent("Title too long.");
    expect(values("Title", "Message")).toEqual(["Outage", "Down"]);
  });

  it("shows absent counts as 0 and deletes without confirmation, even while another action runs", async () => {
    let release = () => {};
    fake.answer("announcements.delete", (body) =>
      body.id === "n1"
        ? new Promise((done) => (release = () => done({ data: {}, error: null })))
        : { data: {}, error: null },
    );
    await open_section("Announcements");
    const first = screen.getByText("Maintenance Saturday").closest("tr")!;
    expect(first).toHaveTextContent("0 / 0");
    expect(screen.getByText("New presets").closest("tr")).toHaveTextContent("4 / 1");

    fireEvent.click(within(first).getByRole("button", { name: "Delete" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("button", { name: "Publish / Save Announcement" })).toBeDisabled();
    fireEvent.click(within(screen.getByText("New presets").closest("tr")!).getByRole("button", { name: "Delete" }));
    expect(fake.calls.filter((call) => call.operation === "announcements.delete").map((call) => call.id)).toEqual([
      "n1",
      "n2",
    ]);
    await act(async () => release());
    await screen.findByText("Announcement deleted.");
  });
});

describe("release notes", () => {
  it("deletes a release note at once", async () => {
    await open_section("Release Notes");
    click("Delete");
    await screen.findByText("Release note deleted.");
    expect(fake.last("releases.delete")).toEqual({ operation: "releases.delete", id: "r1" });
  });
});

it.each([
  ["Announcements", "announcements.read", "Publish / Save Announcement"],
  ["Release Notes", "releases.read", "Save Release Note"],
])("%s without * shows the table but no form and no Delete", async (label, permission, submit) => {
  await open_section(label, [permission]);
  await waitFor(() => expect(screen.getAllByRole("row").length).toBeGreaterThan(1));
  expect(screen.queryByRole("button", { name: submit })).toBeNull();
  expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
});
