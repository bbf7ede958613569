import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  fake_account_service,
  held,
  ok,
  refusal,
  type FakeAccountService,
  type FunctionReply,
} from "../testing/fake_account_service";
import type { Announcement, ClientConfig } from "./client_config";
import { UpdatesDialog, type UpdatesDialogProps } from "./updates_dialog";

const service = vi.hoisted(() => ({ current: null as FakeAccountService | null }));

vi.mock("./account_client", async (original) => ({
  ...(await original<typeof import("./account_client")>()),
  get_account_client: () => service.current?.client ?? null,
}));

const note = (id: string, extra: Partial<Announcement> = {}): Announcement => ({
  id,
  title: `Title ${id}`,
  body: `Body ${id}`,
  presentation: "notification",
  read: false,
  dismissed: false,
  publishedAt: "2026-03-02T10:00:00Z",
  ...extra,
});

const CONFIG: ClientConfig = {
  announcements: [
    note("a1", { presentation: "banner", important: true }),
    note("a2", { presentation: "update_card", read: true }),
    note("a3", { dismissed: true }),
    note("a4"),
  ],
  releaseNotes: [
    {
      id: "r1",
      appVersion: "0.1.0",
      title: "Faster scans",
      summary: "Text recognition starts sooner.",
      category: "improvement",
      publishedAt: "2026-02-01T00:00:00Z",
    },
  ],
};

const OWN = {
  support: [
    { id: "s1", subject: "Export crash", category: "bug", status: "resolved", public_response: "Fixed in 0.1.1." },
    { id: "s2", subject: "Question", category: "support", status: "open", public_response: "" },
  ],
  privacy: [{ id: "p1", request_type: "export", status: "open" }],
};

/** Answers each operation of `user-requests` from the table; anything else succeeds empty. */
function answer_by_operation(replies: Record<string, () => FunctionReply | Promise<FunctionReply>>) {
  return ({ body }: { body: Record<string, unknown> }) => replies[String(body.operation)]?.() ?? ok({});
}

function open_dialog(props: Partial<UpdatesDialogProps> = {}) {
  const onClose = vi.fn();
  const onRefreshConfig = vi.fn(async () => undefined);
  const view = render(<UpdatesDialog config={CONFIG} onClose={onClose} onRefreshConfig={onRefreshConfig} {...props} />);
  const rerender = (config: ClientConfig | null) =>
    view.rerender(<UpdatesDialog config={config} onClose={onClose} onRefreshConfig={onRefreshConfig} {...props} />);
  return { onClose, onRefreshConfig, rerender };
}

const tab = (name: RegExp) => screen.getByRole("tab", { name });
const cardOf = (title: string) => screen.getByText(title, { exact: false }).closest("article") as HTMLElement;
const supportSubject = () => screen.getByPlaceholderText("Short summary") as HTMLInputElement;
const supportDetails = () => screen.getByPlaceholderText("Describe your request or issue...") as HTMLTextAreaElement;

async function fill_support(subject: string, details: string) {
  await userEvent.type(supportSubject(), subject);
  await userEvent.type(supportDetails(), details);
}

beforeEach(() => {
  service.current = fake_account_service(answer_by_operation({ "list-my-requests": () => ok(OWN) }));
});

describe("UpdatesDialog frame", () => {
  it("shows its title, the app version and three tabs with the updates tab selected", () => {
    open_dialog();
    expect(screen.getByRole("dialog", { name: "Updates, Release Notes & Support" })).toBeInTheDocument();
    expect(screen.getByText("SNAPVEIL UPDATES & HELP")).toBeInTheDocument();
    expect(screen.getByText("0.1.0").tagName).toBe("STRONG");
    expect(
      screen
        .getAllByRole("tab")
        .map((item) => [item.textContent?.trim(), item.getAttribute("aria-selected"), item.className]),
    ).toEqual([
      ["Updates (2)", "true", "primary-button"],
      ["What's New", "false", "text-button"],
      ["Support & Privacy", "false", "text-button"],
    ]);
  });

  it("closes on its close button and on a press on the backdrop, not on Escape or a press inside", () => {
    const { onClose } = open_dialog();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole("dialog").parentElement!);
    fireEvent.click(screen.getByRole("button", { name: "Close updates dialog" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("updates tab", () => {
  it.each([
    ["no configuration", null],
    ["a configuration without announcements", { policy: {} }],
    [
      "only dismissed announcements",
      { announcements: [note("x", { dismissed: true }), note("y", { dismissed: true, read: true })] },
    ],
  ])("with %s says so and counts 0", (_case, config) => {
    open_dialog({ config });
    expect(screen.getByText("No active announcements right now.")).toBeInTheDocument();
    expect(tab(/^Updates/)).toHaveTextContent("Updates (0)");
  });

  it("lists the active announcements in the service's order with their state and actions", () => {
    open_dialog();
    const cards = screen.getAllByRole("article");
    expect(cards.map((card) => card.querySelector("strong")?.textContent)).toEqual([
      "Important: Title a1",
      "Title a2",
      "Title a4",
    ]);
    expect(cards.map((card) => card.className)).toEqual([
      "user-update-card is-important",
      "user-update-card",
      "user-update-card",
    ]);
    const date = new Date("2026-03-02T10:00:00Z").toLocaleDateString();
    expect(within(cards[0]).getByText(`${date} · Unread`)).toBeInTheDocument();
    expect(within(cards[1]).getByText(`${date} · Read`)).toBeInTheDocument();
    expect(within(cards[0]).getByText("Body a1").tagName).toBe("P");
    const actions = cards.map((card) =>
      within(card)
        .getAllByRole("button")
        .map((button) => button.textContent?.trim()),
    );
    expect(actions).toEqual([["Mark read", "Dismiss"], ["Dismiss"], ["Mark read", "Dismiss"]]);
  });

  it.each([
    [
      "Mark read",
      false,
      {
        ...CONFIG,
        announcements: CONFIG.announcements!.map((item) => (item.id === "a4" ? { ...item, read: true } : item)),
      },
      "Updates (1)",
    ],
    [
      "Dismiss",
      true,
      { ...CONFIG, announcements: CONFIG.announcements!.filter((item) => item.id !== "a4") },
      "Updates (1)",
    ],
  ])(
    "%s marks the announcement, holds the buttons while it runs and reloads the configuration",
    async (label, dismiss, reloaded, count) => {
      const reply = held(ok({ ok: true }));
      service.current!.answer = () => reply.promise;
      const { onRefreshConfig, rerender } = open_dialog();
      fireEvent.click(within(cardOf("Title a4")).getByRole("button", { name: label }));
      expect(within(cardOf("Title a1")).getByRole("button", { name: "Dismiss" })).toBeDisabled();
      await act(async () => reply.release());
      expect(service.current!.operations("mark-announcement")).toEqual([
        { operation: "mark-announcement", announcementId: "a4", dismiss },
      ]);
      expect(onRefreshConfig).toHaveBeenCalledTimes(1);
      expect(within(cardOf("Title a1")).getByRole("button", { name: "Dismiss" })).toBeEnabled();
      rerender(reloaded);
      expect(tab(/^Updates/)).toHaveTextContent(count);
      if (!dismiss) expect(within(cardOf("Title a4")).queryByRole("button", { name: "Mark read" })).toBeNull();
      else expect(screen.queryByText("Title a4")).toBeNull();
    },
  );

  it("shows a refused mark and does not reload the configuration", async () => {
    service.current!.answer = () => refusal("Announcement not found.");
    const { onRefreshConfig } = open_dialog();
    await userEvent.click(within(cardOf("Title a1")).getByRole("button", { name: "Dismiss" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Announcement not found.");
    expect(onRefreshConfig).not.toHaveBeenCalled();
    expect(screen.getAllByRole("article")).toHaveLength(3);
  });
});

describe("releases tab", () => {
  it.each([
    ["no configuration", null, ["No published release notes yet."]],
    [
      "published notes",
      CONFIG,
      [
        "v0.1.0 — Faster scans",
        `improvement · ${new Date("2026-02-01T00:00:00Z").toLocaleDateString()}`,
        "Text recognition starts sooner.",
      ],
    ],
  ])("with %s", async (_case, config, texts) => {
    open_dialog({ config });
    await userEvent.click(tab(/What's New/));
    for (const text of texts) expect(screen.getByText(text)).toBeInTheDocument();
  });
});

describe("support tab", () => {
  it("loads the own requests each time it is entered and shows the support answers only", async () => {
    open_dialog();
    expect(service.current!.calls).toHaveLength(0);
    await userEvent.click(tab(/Support/));
    expect(await screen.findByText("Your recent support requests")).toBeInTheDocument();
    expect(within(cardOf("Export crash")).getByText("bug · resolved")).toBeInTheDocument();
    expect(within(cardOf("Export crash")).getByText("Response: Fixed in 0.1.1.")).toBeInTheDocument();
    expect(within(cardOf("Question")).queryByText(/Response:/)).toBeNull();
    expect(screen.queryByText(/p1|request_type/)).toBeNull();
    await userEvent.click(tab(/What's New/));
    await userEvent.click(tab(/Support/));
    expect(service.current!.operations("list-my-requests")).toHaveLength(2);
  });

  it("loads on opening when it is the initial tab, and a failed load shows nothing", async () => {
    service.current!.answer = () => refusal("Could not load your requests.");
    open_dialog({ initialTab: "support" });
    await act(async () => undefined);
    expect(service.current!.operations("list-my-requests")).toHaveLength(1);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText("Your recent support requests")).toBeNull();
  });

  it("with support switched off keeps the privacy form and the own requests", async () => {
    open_dialog({ config: { ...CONFIG, features: { support_feedback: false } }, initialTab: "support" });
    expect(await screen.findByText("Your recent support requests")).toBeInTheDocument();
    expect(screen.getByText("Support submissions are currently paused by the administrator.")).toBeInTheDocument();
    expect(screen.queryByPlaceholderText("Short summary")).toBeNull();
    expect(screen.getByRole("button", { name: "Submit privacy request" })).toBeInTheDocument();
  });

  it("offers the form's limits to the web view's validation", () => {
    open_dialog({ initialTab: "support" });
    expect([supportSubject().required, supportSubject().minLength, supportSubject().maxLength]).toEqual([true, 3, 160]);
    expect([
      supportDetails().required,
      supportDetails().minLength,
      supportDetails().maxLength,
      supportDetails().rows,
    ]).toEqual([true, 10, 4000, 4]);
    const notes = screen.getByPlaceholderText("Optional context") as HTMLInputElement;
    expect([notes.required, notes.maxLength]).toEqual([false, 1000]);
  });

  it("sends the typed text once, keeps the category, clears the text and reloads the list", async () => {
    const reply = held(ok({ id: "s3" }));
    service.current!.answer = answer_by_operation({
      "submit-support": () => reply.promise,
      "list-my-requests": () => ok(OWN),
    });
    open_dialog({ initialTab: "support" });
    await userEvent.selectOptions(screen.getByLabelText("Category"), "feature");
    await fill_support("   ", "Please add\n  a dark theme.");
    const submit = screen.getByRole("button", { name: "Submit text-only request" });
    fireEvent.click(submit);
    fireEvent.click(submit);
    fireEvent.submit(submit.closest("form")!);
    expect(submit).toBeDisabled();
    await act(async () => reply.release());
    expect(service.current!.operations("submit-support")).toEqual([
      {
        operation: "submit-support",
        category: "feature",
        subject: "   ",
        message: "Please add\n  a dark theme.",
        appVersion: "0.1.0",
      },
    ]);
    expect(screen.getByRole("status")).toHaveTextContent(
      "Your text-only support request was submitted. No screenshots or image data were attached.",
    );
    expect([supportSubject().value, supportDetails().value]).toEqual(["", ""]);
    expect((screen.getByLabelText("Category") as HTMLSelectElement).value).toBe("feature");
    expect(service.current!.operations("list-my-requests")).toHaveLength(2);
    expect(submit).toBeEnabled();
  });

  it.each([
    [
      "a refusal of the service",
      { "submit-support": () => refusal("Unknown support category.") },
      "Unknown support category.",
      false,
    ],
    [
      "an error without a message",
      { "submit-support": () => ({ data: null, error: new Error("") }) },
      "Could not submit support request.",
      false,
    ],
    [
      "a failed reload after the submission",
      { "list-my-requests": () => refusal("Could not load your requests.") },
      "Could not load your requests.",
      true,
    ],
  ])("shows %s in the dialog", async (_case, replies, message, submitted) => {
    open_dialog({ initialTab: "support" });
    service.current!.answer = answer_by_operation(replies);
    await fill_support("Login loop", "The sign-in keeps returning.");
    await userEvent.click(screen.getByRole("button", { name: "Submit text-only request" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(screen.queryByRole("status") !== null).toBe(submitted);
    expect([supportSubject().value, supportDetails().value]).toEqual(
      submitted ? ["", ""] : ["Login loop", "The sign-in keeps returning."],
    );
    expect(screen.getByRole("button", { name: "Submit text-only request" })).toBeEnabled();
  });

  it("refuses to send without a configured service and keeps the text", async () => {
    service.current = null;
    open_dialog({ initialTab: "support" });
    await fill_support("Login loop", "The sign-in keeps returning.");
    await userEvent.click(screen.getByRole("button", { name: "Submit text-only request" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Account services are not configured.");
    expect(supportSubject().value).toBe("Login loop");
  });

  it("sends a privacy request, keeps its type and clears the notes", async () => {
    open_dialog({ config: null, initialTab: "support" });
    await userEvent.selectOptions(screen.getByLabelText("Request type"), "deletion");
    await userEvent.type(screen.getByPlaceholderText("Optional context"), "Leaving the team");
    await userEvent.click(screen.getByRole("button", { name: "Submit privacy request" }));
    expect(await screen.findByRole("status")).toHaveTextContent(
      "Your account data deletion request has been logged for review.",
    );
    expect(service.current!.operations("submit-privacy-request")).toEqual([
      { operation: "submit-privacy-request", requestType: "deletion", notes: "Leaving the team" },
    ]);
    expect((screen.getByPlaceholderText("Optional context") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Request type") as HTMLSelectElement).value).toBe("deletion");
    expect(service.current!.operations("list-my-requests")).toHaveLength(2);
  });

  it("shows a refused privacy request and keeps the notes", async () => {
    service.current!.answer = answer_by_operation({
      "submit-privacy-request": () => refusal("A deletion request is already open."),
    });
    open_dialog({ initialTab: "support" });
    await userEvent.type(screen.getByPlaceholderText("Optional context"), "Again");
    await userEvent.click(screen.getByRole("button", { name: "Submit privacy request" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("A deletion request is already open.");
    expect((screen.getByPlaceholderText("Optional context") as HTMLInputElement).value).toBe("Again");
  });

  it("keeps a submission's notice through a later mark on the updates tab", async () => {
    open_dialog({ initialTab: "support" });
    await fill_support("Login loop", "The sign-in keeps returning.");
    await userEvent.click(screen.getByRole("button", { name: "Submit text-only request" }));
    await screen.findByRole("status");
    await userEvent.click(tab(/^Updates/));
    await userEvent.click(within(cardOf("Title a4")).getByRole("button", { name: "Mark read" }));
    expect(service.current!.operations("mark-announcement")).toHaveLength(1);
    expect(screen.getByRole("status")).toHaveTextContent("Your text-only support request was submitted.");
  });
});
