// The stylesheet's promised looks against the computed styles of the page in Chromium: the
// workspace empty, after a scan with findings, after review, marking and the preview
// confirmation, with the Beautify panel's design block open; the dialogs; the admin console;
// each at 1240 px and 640 px. Set SNAPVEIL_SCREENSHOT_DIR to keep a screenshot of each screen.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { start_admin_service, type AdminServiceFixture } from "../testing/admin_service_fixture";
import { build_app_page, type BuiltApp } from "../testing/app_page";
import {
  open_browser,
  SCAN_TEST_TIMEOUT,
  serve_folder,
  type BrowserSession,
  type StaticServer,
} from "../testing/browser";
import { build_test_page, type BuiltPage } from "../testing/test_page";
import { text_screenshot } from "../testing/text_screenshot";
import * as values from "./page_style_values";
import type { StyleRow } from "./page_style_values";

const SHOT_DIR = process.env.SNAPVEIL_SCREENSHOT_DIR;
const HOVER = " @hover";
const FOCUS = " @focus";
const STATES = [HOVER, FOCUS];

let app: BuiltApp;
let parts: BuiltPage;
let admin: BuiltPage;
let service: AdminServiceFixture;
let appServer: StaticServer;
let partsServer: StaticServer;
let adminServer: StaticServer;
let session: BrowserSession;

beforeAll(async () => {
  service = await start_admin_service();
  app = await build_app_page();
  parts = await build_test_page("page_parts");
  admin = await build_test_page("admin_console", {
    VITE_ACCOUNT_SERVICE_URL: service.origin,
    VITE_ACCOUNT_SERVICE_ANON_KEY: "anon-key-for-style-checks",
  });
  appServer = await serve_folder(app.dir);
  partsServer = await serve_folder(parts.dir);
  adminServer = await serve_folder(admin.dir);
  session = await open_browser();
  if (SHOT_DIR) await mkdir(SHOT_DIR, { recursive: true });
});

afterAll(async () => {
  await session?.close();
  await Promise.all([appServer?.close(), partsServer?.close(), adminServer?.close()]);
  await Promise.all([parts?.remove(), admin?.remove()]);
  await service?.close();
});

/** Waits until every running transition has ended. */
async function settled(page: Page) {
  await page.evaluate(() => Promise.allSettled(document.getAnimations().map((a) => a.finished)));
}

/**
 * The rows whose computed value differs from the stylesheet's, as "selector | property:
 * expected, got actual". The expected value is resolved by the engine itself on a probe
 * element (so "#fff" and "rgb(255, 255, 255)" compare equal); a font family compares by
 * its first family. A selector may end in a pseudo-element ("::before").
 */
async function mismatches(page: Page, rows: readonly StyleRow[]): Promise<string[]> {
  const plain = rows.filter(([selector]) => !STATES.some((state) => selector.endsWith(state)));
  await settled(page);
  const found = await page.evaluate((list) => {
    const probe = document.createElement("div");
    const firstFamily = (family: string) =>
      family
        .split(",")[0]
        .trim()
        .replace(/^["']|["']$/g, "");
    const out = list.map(([selector, property, value]) => {
      const [elementSelector, pseudo] = selector.split(/(?=::)/);
      const element = document.querySelector(elementSelector);
      if (!element) return `${selector} | missing element`;
      const style = getComputedStyle(element, pseudo);
      const actual = style.getPropertyValue(property).trim();
      let expected = value;
      if (property === "font-family") {
        if (firstFamily(actual) === value) return "";
      } else {
        // A display or a share of the parent is resolved beside the element, in the same parent.
        const beside = property === "display" || value.includes("%");
        (beside ? (element.parentElement ?? document.body) : document.body).append(probe);
        probe.setAttribute("style", `font-size: ${style.fontSize}`);
        // A border width shows only on a drawn border.
        if (property.startsWith("border")) probe.style.borderStyle = "solid";
        // A background's sizes and positions are listed once for each of its images.
        if (property.startsWith("background-")) probe.style.backgroundImage = style.backgroundImage;
        probe.style.setProperty(property, value);
        expected = getComputedStyle(probe).getPropertyValue(property).trim();
        probe.remove();
        if (actual === expected) return "";
      }
      return `${selector} | ${property}: expected ${expected}, got ${actual}`;
    });
    return out.filter(Boolean);
  }, plain);
  for (const [selector, property, value] of rows.filter((row) => !plain.includes(row))) {
    const state = STATES.find((name) => selector.endsWith(name))!;
    const target = selector.slice(0, -state.length);
    if (state === HOVER) {
      await page.hover(target);
    } else {
      // A key press first, so that the engine shows the focus as keyboard focus.
      await page.keyboard.press("Shift");
      await page.focus(target);
    }
    await settled(page);
    found.push(...(await mismatches(page, [[target, property, value]])).map((line) => `${line} (${state.trim()})`));
    await page.mouse.move(0, 0);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  }
  return found;
}

async function expect_styles(page: Page, rows: readonly StyleRow[]) {
  expect.soft(await mismatches(page, rows)).toEqual([]);
}

const rect = (page: Page, selector: string) =>
  page.$eval(selector, (e) => e.getBoundingClientRect().toJSON() as DOMRect);

async function shoot(page: Page, name: string, selector?: string) {
  if (!SHOT_DIR) return;
  const path = join(SHOT_DIR, `${name}.png`);
  if (selector) await page.locator(selector).first().screenshot({ path });
  else await page.screenshot({ path, fullPage: true });
}

async function settle(page: Page, width: number) {
  await page.setViewportSize({ width, height: 900 });
  await page.evaluate(() => document.fonts.ready);
}

/** A screenshot holding a password, an e-mail address and a placeholder: findings of each risk. */
async function screenshot_with_findings(page: Page): Promise<Buffer> {
  const lines = [
    "Deploy settings",
    "password: Tr0ub4dor-Horse-Battery-42",
    "owner: mara.lindqvist@northwind.example",
    "example: YOUR_API_KEY_HERE",
  ];
  return Buffer.from(await text_screenshot(page, lines, "28px monospace"));
}

describe("the page's styles in a real engine", { timeout: SCAN_TEST_TIMEOUT }, () => {
  it("styles the workspace as the stylesheet promises, empty, scanned and reviewed", async () => {
    const { page } = session;
    await settle(page, 1240);
    await page.goto(`${appServer.origin}/index.html`);
    await page.waitForSelector(".upload-zone");
    await settle(page, 1240);
    await expect_styles(page, values.EMPTY_WORKSPACE);
    await shoot(page, "workspace-empty-1240");
    const drag = (type: string) =>
      page.$eval(
        ".workbench",
        (e, name) => e.dispatchEvent(new DragEvent(name, { bubbles: true, cancelable: true })),
        type,
      );
    await drag("dragover");
    await expect_styles(page, values.DRAGGING);
    await drag("dragleave");
    await settle(page, 640);
    await expect_styles(page, values.NARROW_EMPTY_WORKSPACE);
    await shoot(page, "workspace-empty-640");
    await settle(page, 1240);

    await page
      .getByLabel("Choose a screenshot")
      .setInputFiles({ name: "deploy.png", mimeType: "image/png", buffer: await screenshot_with_findings(page) });
    await page.getByRole("button", { name: "Find text" }).click();
    await page.waitForSelector(".ocr-progress");
    await expect_styles(page, values.SCANNING);
    await page.getByRole("heading", { name: "Review flagged text" }).waitFor({ timeout: 240_000 });
    await page.getByText(/^Local image scan (complete|partial)/).waitFor({ timeout: 240_000 });
    await page.getByLabel("Auto-redact high-confidence secrets").uncheck();
    await page.locator(".detection-review-tools summary").first().click();
    await page.locator(".ocr-coordinates summary").click();
    await expect_styles(page, values.SCANNED);
    // Heading rows: the count pill on the subtitle's row at the right.
    for (const heading of [".ocr-results-heading", ".detection-heading", ".redaction-heading"]) {
      const row = await rect(page, heading);
      const pill = await rect(page, `${heading} > span`);
      const subtitle = await rect(page, `${heading} p`);
      expect.soft(Math.round(pill.right), heading).toBe(Math.round(row.right));
      expect.soft(pill.top, heading).toBeLessThan(subtitle.top);
    }
    // The box editor: four equal columns on one row.
    const fields = await page.$$eval(".detection-box-editor label", (nodes) =>
      nodes.slice(0, 4).map((n) => n.getBoundingClientRect().toJSON() as DOMRect),
    );
    expect.soft(new Set(fields.map((f) => Math.round(f.top))).size).toBe(1);
    expect.soft(new Set(fields.map((f) => Math.round(f.width))).size).toBe(1);
    await shoot(page, "review-scanned-1240", ".detection-review");

    await page.getByRole("button", { name: "Locate on image" }).first().click();
    await expect_styles(page, [
      [".detection-box.is-focused", "stroke-width", "5px"],
      [".detection-box.is-focused", "filter", "drop-shadow(0 0 5px #43beffe6)"],
    ]);

    await page.getByRole("button", { name: "Not sensitive" }).last().click();
    const mark = page.getByRole("button", { name: "Mark for redaction" });
    while ((await mark.count()) > 0) await mark.first().click();
    await expect_styles(page, values.UNCONFIRMED_OUTPUTS);
    await page.getByRole("button", { name: "Draw redaction" }).click();
    await expect_styles(page, values.DRAWING);
    const image = (await rect(page, ".annotated-image"))!;
    await page.mouse.move(image.x + 10, image.y + 10);
    await page.mouse.down();
    await page.mouse.move(image.x + 90, image.y + 40, { steps: 4 });
    await expect_styles(page, values.DRAFT);
    await page.mouse.up();
    await page.getByRole("button", { name: /^Remove manual redaction/ }).click();
    await page.getByRole("button", { name: "Drawing enabled" }).click();
    const toolbar = await rect(page, ".redaction-toolbar");
    expect.soft(Math.round((await rect(page, ".clear-redactions")).right)).toBe(Math.round(toolbar.right));
    await page.getByAltText("Flattened image preview with redaction pixels applied").waitFor();
    await page.getByLabel("I reviewed this flattened redacted preview.").check();
    await page.getByRole("button", { name: "Customize appearance" }).click();
    await page.getByAltText("Beautified screenshot preview with redactions flattened").waitFor();
    await page.getByLabel("I reviewed this flattened preview and am ready to export or copy it.").check();
    await expect_styles(page, values.REVIEWED);
    await shoot(page, "workspace-reviewed-1240");
    await shoot(page, "review-1240", ".detection-review");
    await shoot(page, "editor-1240", ".redaction-tools");
    await shoot(page, "beautify-1240", ".beautification-panel");

    await settle(page, 640);
    await expect_styles(page, values.NARROW_REVIEWED);
    await shoot(page, "workspace-reviewed-640");
    await shoot(page, "review-640", ".detection-review");
    await shoot(page, "editor-640", ".redaction-tools");
    await shoot(page, "beautify-640", ".beautification-panel");
  });

  const show = async (page: Page, part: string, width: number) => {
    await settle(page, width);
    await page.evaluate((name) => window.showPagePart(name as Parameters<typeof window.showPagePart>[0]), part);
    await page.evaluate(() => document.fonts.ready);
  };

  it("styles the banners, the finding cards of every risk and the dialogs", async () => {
    const { page } = session;
    await page.goto(`${partsServer.origin}${parts.path}`);
    await page.waitForFunction(() => "showPagePart" in window);
    await show(page, "frame", 1240);
    await expect_styles(page, values.BANNERS);
    await show(page, "findings", 1240);
    await expect_styles(page, values.FINDING_CARDS);
    await show(page, "signIn", 1240);
    await expect_styles(page, values.SIGN_IN);
    const cases = [
      ["settings", values.SETTINGS_DIALOG, values.NARROW_SETTINGS_DIALOG, ".integrations-settings"],
      ["account", values.ACCOUNT_DIALOG, values.NARROW_ACCOUNT_DIALOG, ".account-dialog"],
      ["updates", values.UPDATES_DIALOG, values.NARROW_UPDATES_DIALOG, ".user-updates-dialog"],
    ] as const;
    for (const [part, wide, narrow, dialog] of cases) {
      for (const [width, rows] of [
        [1240, wide],
        [640, narrow],
      ] as const) {
        await show(page, part, width);
        await page.$eval(dialog, (e) => e.scrollTo(0, 0));
        await expect_styles(page, rows);
        if (part === "updates" && width > 640) {
          await page.getByRole("tab", { name: "Support & Privacy" }).click();
          await expect_styles(page, values.SUPPORT_TAB);
          await page.getByRole("tab", { name: "Updates" }).click();
        }
        await shoot(page, `${part}-${width}`);
        await page.$eval(dialog, (e) => e.scrollTo(0, e.scrollHeight));
        await shoot(page, `${part}-${width}-end`);
      }
    }
  });

  it("sets each switch's title above its description and the shortcut caption apart from its field", async () => {
    const { page } = session;
    await page.goto(`${partsServer.origin}${parts.path}`);
    await page.waitForFunction(() => "showPagePart" in window);
    for (const width of [1240, 640]) {
      await show(page, "settings", width);
      const toggles = await page.$$eval(".lifecycle-toggle", (labels) =>
        labels.map((label) => ({
          title: label.querySelector("strong")!.getBoundingClientRect().toJSON() as DOMRect,
          description: label.querySelector("small")!.getBoundingClientRect().toJSON() as DOMRect,
        })),
      );
      expect(toggles).toHaveLength(3);
      for (const { title, description } of toggles) {
        expect.soft(description.top).toBeGreaterThanOrEqual(title.bottom - 1);
        expect.soft(Math.round(description.left)).toBe(Math.round(title.left));
      }
      const caption = await rect(page, ".hotkey-setting > span:first-child");
      const field = await rect(page, ".hotkey-setting input");
      if (width > 640) expect.soft(field.left - caption.right).toBeGreaterThanOrEqual(8);
      else expect.soft(field.top - caption.bottom).toBeGreaterThanOrEqual(4);
    }
  });

  it("keeps each status pill of the settings dialog inside its heading row, wrapped and at the right when narrow", async () => {
    const { page } = session;
    await page.goto(`${partsServer.origin}${parts.path}`);
    await page.waitForFunction(() => "showPagePart" in window);
    for (const part of ["settings", "settingsPreview"]) {
      for (const width of [1240, 640, 300]) {
        await show(page, part, width);
        const rows = await page.$$eval(".integration-item-heading", (headings) =>
          headings.map((heading) => {
            const box = (element: Element) => element.getBoundingClientRect().toJSON() as DOMRect;
            const pill = heading.querySelector(".integration-status")!;
            const text = document.createRange();
            text.selectNodeContents(pill.lastChild!);
            const icon = heading.querySelector("svg")!;
            return {
              pill: pill.textContent,
              row: box(heading),
              box: box(pill),
              dot: box(pill.firstElementChild!),
              lines: Array.from(text.getClientRects(), (line) => line.toJSON() as DOMRect),
              icon: { drawn: box(icon).width, asked: Number(icon.getAttribute("width")) },
            };
          }),
        );
        expect(rows.length).toBeGreaterThanOrEqual(5);
        for (const { pill, row, box, dot, lines, icon } of rows) {
          const where = `"${pill}" at ${width} px`;
          expect.soft(box.left, `${where} starts inside its row`).toBeGreaterThanOrEqual(row.left);
          expect.soft(Math.abs(row.right - box.right), `${where} ends at its row's right edge`).toBeLessThan(0.5);
          expect.soft(icon.drawn, `${where} leaves the heading's icon its size`).toBe(icon.asked);
          const top = Math.min(...lines.map((line) => line.top));
          const bottom = Math.max(...lines.map((line) => line.bottom));
          const ends = lines.map((line) => line.right);
          expect
            .soft(Math.min(...lines.map((line) => line.left)), `${where} starts its text after the dot`)
            .toBeGreaterThan(dot.right);
          expect.soft(Math.max(...ends), `${where} keeps its text inside`).toBeLessThanOrEqual(box.right);
          expect.soft((dot.top + dot.bottom) / 2, `${where} keeps its dot beside the text`).toBeGreaterThan(top);
          expect.soft((dot.top + dot.bottom) / 2, `${where} keeps its dot beside the text`).toBeLessThan(bottom);
          if (width > 640) expect.soft(lines, `${where} stays on one line`).toHaveLength(1);
          else
            expect.soft(Math.max(...ends) - Math.min(...ends), `${where} ends its lines at one edge`).toBeLessThan(1);
        }
        await shoot(page, `${part}-clipboard-pill-${width}`, "[aria-labelledby='clipboard-integration-title']");
      }
    }
  });

  it("styles the admin console", async () => {
    const { page } = session;
    await settle(page, 1240);
    await page.goto(`${adminServer.origin}${admin.path}`);
    await page.getByRole("heading", { name: "Overview" }).waitFor();
    await settle(page, 1240);
    await expect_styles(page, values.ADMIN_CONSOLE);
    await shoot(page, "admin-1240");
    await page.getByRole("button", { name: "Users", exact: true }).click();
    await page.getByRole("button", { name: "Manage", exact: true }).nth(2).click();
    await page.getByRole("heading", { name: "Managing: devon@northwind.example" }).waitFor();
    await expect_styles(page, [...values.ADMIN_USERS, ...values.ADMIN_FORMS]);
    await page.getByRole("navigation").getByRole("button", { name: "Product Policies & Flags" }).click();
    await page.getByText("QR and barcode scan", { exact: true }).waitFor();
    await expect_styles(page, values.ADMIN_POLICIES);
    await page.getByRole("navigation").getByRole("button", { name: "Announcements" }).click();
    await page.getByText("Sign-in pauses 02:00–03:00 UTC.", { exact: true }).waitFor();
    await expect_styles(page, values.ADMIN_ANNOUNCEMENTS);
    await page.getByRole("button", { name: "Admin Roles & Permissions" }).click();
    await page.getByLabel("Change role of li.wei@northwind.example").selectOption("support_admin");
    await page.getByRole("dialog", { name: "Change Account Role" }).waitFor();
    await expect_styles(page, values.ADMIN_CONFIRMATION);
    await page.getByRole("button", { name: "Cancel" }).click();
    await settle(page, 640);
    await expect_styles(page, values.NARROW_ADMIN_CONSOLE);
    await page.getByRole("navigation").getByRole("button", { name: "Overview" }).click();
    await page.getByRole("heading", { name: "Overview" }).waitFor();
    await shoot(page, "admin-640");
  });
});
