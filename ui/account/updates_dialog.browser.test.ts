// The updates dialog in Chromium with the page's stylesheet: the looks the stylesheet
// decides, the web view's own length checks on the support form, and the real client
// library talking to a stand-in of the service function `user-requests`. Set
// SNAPVEIL_SCREENSHOT_DIR to keep a screenshot of each tab.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import type { Page, Route } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { ClientConfig } from "./client_config";
import type { UpdatesTab } from "./updates_dialog";
import { open_browser, serve_folder, type BrowserSession, type StaticServer } from "../testing/browser";
import { build_test_page, type BuiltPage } from "../testing/test_page";
import { CLIENT_CONFIG_FIXTURE as CONFIG } from "../testing/client_config_fixture";

// Never reached: every request to it is answered by the route below.
const SERVICE = "http://127.0.0.1:9";
const SHOT_DIR = process.env.SNAPVEIL_SCREENSHOT_DIR;

const OWN_REQUESTS = {
  support: [
    {
      id: "s1",
      subject: "Export button greyed out",
      category: "bug",
      status: "resolved",
      public_response: "Confirm the flattened preview first; the button opens after that.",
    },
    { id: "s2", subject: "Dark theme", category: "feature", status: "open", public_response: null },
  ],
  privacy: [],
};

type Reply = { status: number; body: unknown };

let built: BuiltPage;
let server: StaticServer;
let session: BrowserSession;
let received: Record<string, unknown>[] = [];
let answer: (body: Record<string, unknown>) => Reply;

const defaultAnswer = (body: Record<string, unknown>): Reply =>
  body.operation === "list-my-requests" ? { status: 200, body: OWN_REQUESTS } : { status: 200, body: { ok: true } };

async function answer_function(route: Route) {
  const cors = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Headers": "*",
    "Access-Control-Allow-Methods": "POST, OPTIONS",
  };
  const request = route.request();
  if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
  const body = request.postDataJSON() as Record<string, unknown>;
  received.push(body);
  const reply = answer(body);
  return route.fulfill({
    status: reply.status,
    headers: cors,
    contentType: "application/json",
    body: JSON.stringify(reply.body),
  });
}

beforeAll(async () => {
  built = await build_test_page("updates_dialog", {
    VITE_ACCOUNT_SERVICE_URL: SERVICE,
    VITE_ACCOUNT_SERVICE_ANON_KEY: "test-anon-key",
  });
  server = await serve_folder(built.dir);
  session = await open_browser();
  await session.page.route(`${SERVICE}/functions/v1/user-requests`, answer_function);
  await session.page.goto(`${server.origin}${built.path}`);
  await session.page.waitForFunction(() => "snapveilUpdates" in window);
  if (SHOT_DIR) await mkdir(SHOT_DIR, { recursive: true });
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  await built?.remove();
});

beforeEach(async () => {
  received = [];
  answer = defaultAnswer;
  await session.page.setViewportSize({ width: 1240, height: 900 });
});

async function open_dialog(page: Page, config: ClientConfig | null, tab?: UpdatesTab) {
  await page.evaluate(([value, initial]) => window.snapveilUpdates.open(value, initial), [config, tab] as const);
  await page.waitForSelector(".user-updates-dialog");
  await page.evaluate(() => document.fonts.ready);
}

const box = (page: Page, selector: string) =>
  page.$eval(selector, (e) => e.getBoundingClientRect().toJSON() as DOMRect);
const style = (page: Page, selector: string, property: string) =>
  page.$eval(selector, (e, name) => getComputedStyle(e).getPropertyValue(name), property);
const operations = (operation: string) => received.filter((body) => body.operation === operation);

async function shoot(page: Page, name: string) {
  if (SHOT_DIR) await page.screenshot({ path: join(SHOT_DIR, `updates-dialog-${name}.png`) });
}

describe("updates dialog in a real engine", () => {
  it("lays out its three tabs at 1240 x 900 as the stylesheet decides", async () => {
    const { page } = session;
    await open_dialog(page, CONFIG);
    const dialog = await box(page, ".user-updates-dialog");
    expect(dialog.width).toBe(720);
    expect(dialog.left).toBe((1240 - 720) / 2);
    expect(await style(page, ".user-updates-dialog", "padding-top")).toBe("22px");
    const tabs = await box(page, ".account-mode-actions");
    const cards = await page.$$eval(".user-update-card", (nodes) =>
      nodes.map((n) => n.getBoundingClientRect().toJSON() as DOMRect),
    );
    expect(cards).toHaveLength(3);
    expect((await box(page, ".user-updates-list")).top - tabs.bottom).toBe(14);
    expect(cards[1].top - cards[0].bottom).toBe(10);
    expect(await style(page, ".user-update-card.is-important", "background-color")).toBe("rgb(239, 246, 255)");
    expect(await style(page, ".user-update-card.is-important", "border-top-color")).toBe("rgb(147, 197, 253)");
    expect(await style(page, ".user-update-top small", "font-size")).toBe("10px");
    const top = await box(page, ".user-update-top");
    expect(Math.round((await box(page, ".user-update-top small")).right)).toBe(Math.round(top.right));
    await shoot(page, "updates");

    await page.getByRole("tab", { name: "What's New" }).click();
    expect(await page.$$eval(".user-update-card strong", (nodes) => nodes.map((n) => n.textContent))).toEqual([
      "v0.1.0 — Faster text recognition",
      "v0.0.9 — Face detection",
    ]);
    await shoot(page, "releases");

    await page.getByRole("tab", { name: "Support & Privacy" }).click();
    await page.getByText("Your recent support requests").waitFor();
    const [supportForm, privacyForm] = await page.$$eval(".user-support-pane > form", (nodes) =>
      nodes.map((n) => n.getBoundingClientRect().toJSON() as DOMRect),
    );
    expect(privacyForm.top - supportForm.bottom).toBe(16);
    expect(await style(page, ".privacy-request-box", "border-top-width")).toBe("1px");
    const height = (await box(page, ".user-updates-dialog")).height;
    expect(height).toBeLessThanOrEqual(Math.min(900 * 0.88, 860));
    expect(await page.$eval(".user-updates-dialog", (e) => e.scrollHeight > e.clientHeight)).toBe(true);
    await shoot(page, "support");
    await page.$eval(".user-updates-dialog", (e) => e.scrollTo(0, e.scrollHeight));
    await shoot(page, "support-scrolled");
  });

  it("fills a narrow window less its margins and pads 16px", async () => {
    const { page } = session;
    await page.setViewportSize({ width: 600, height: 900 });
    await open_dialog(page, CONFIG);
    expect((await box(page, ".user-updates-dialog")).width).toBe(600 - 40);
    expect(await style(page, ".user-updates-dialog", "padding-left")).toBe("16px");
  });

  it("lets the web view refuse too short text and sends the shortest accepted text as typed", async () => {
    const { page } = session;
    await open_dialog(page, CONFIG, "support");
    const subject = page.getByPlaceholder("Short summary");
    const details = page.getByPlaceholder("Describe your request or issue...");
    const submit = page.getByRole("button", { name: "Submit text-only request" });
    await subject.fill("ab");
    await details.fill("123456789");
    await submit.click();
    expect(await subject.evaluate((e: HTMLInputElement) => e.validity.tooShort)).toBe(true);
    await subject.fill("   ");
    await submit.click();
    expect(await details.evaluate((e: HTMLTextAreaElement) => e.validity.tooShort)).toBe(true);
    expect(operations("submit-support")).toEqual([]);
    expect(await page.$(".integration-message")).toBeNull();

    await details.fill("1234567890");
    await submit.click();
    await page.getByRole("status").waitFor();
    expect(operations("submit-support")).toEqual([
      { operation: "submit-support", category: "support", subject: "   ", message: "1234567890", appVersion: "0.1.0" },
    ]);
    expect(await style(page, ".integration-message", "color")).toBe("rgb(71, 125, 103)");
    expect(await subject.inputValue()).toBe("");
  });

  it("takes no more than 160 characters of subject and 4000 of details", async () => {
    const { page } = session;
    await open_dialog(page, CONFIG, "support");
    await page.getByPlaceholder("Short summary").focus();
    await page.keyboard.insertText("s".repeat(170));
    await page.getByPlaceholder("Describe your request or issue...").focus();
    await page.keyboard.insertText("d".repeat(4100));
    expect(await page.getByPlaceholder("Short summary").inputValue()).toHaveLength(160);
    expect(await page.getByPlaceholder("Describe your request or issue...").inputValue()).toHaveLength(4000);
  });

  it("shows the service's refusal in red and keeps the typed text", async () => {
    const { page } = session;
    answer = (body) =>
      body.operation === "submit-support"
        ? { status: 429, body: { error: "Too many support requests today. Try again tomorrow." } }
        : defaultAnswer(body);
    await open_dialog(page, CONFIG, "support");
    await page.getByPlaceholder("Short summary").fill("Login loop");
    await page.getByPlaceholder("Describe your request or issue...").fill("The sign-in keeps returning.");
    await page.getByRole("button", { name: "Submit text-only request" }).click();
    const alert = page.getByRole("alert");
    await alert.waitFor();
    expect(await alert.textContent()).toBe("Too many support requests today. Try again tomorrow.");
    expect(await style(page, ".settings-error", "color")).toBe("rgb(166, 63, 70)");
    expect(await page.getByPlaceholder("Short summary").inputValue()).toBe("Login loop");
    expect(operations("submit-support")).toHaveLength(1);
    await shoot(page, "support-refused");
  });

  it("marks an announcement read, reloads the configuration and follows the reloaded one", async () => {
    const { page } = session;
    await open_dialog(page, CONFIG);
    await page.getByRole("button", { name: "Mark read" }).first().click();
    await page.waitForFunction(() => window.snapveilUpdates.refreshes > 0);
    expect(operations("mark-announcement")).toEqual([
      { operation: "mark-announcement", announcementId: "a1", dismiss: false },
    ]);
    const reloaded = {
      ...CONFIG,
      announcements: CONFIG.announcements!.map((item) => (item.id === "a1" ? { ...item, read: true } : item)),
    };
    await page.evaluate((value) => window.snapveilUpdates.update(value), reloaded);
    await page.getByRole("tab", { name: "Updates (1)" }).waitFor();
    expect(await page.getByRole("button", { name: "Mark read" }).count()).toBe(1);
  });
});
