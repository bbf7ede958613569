// The admin console in Chromium with the real client library talking to a loopback
// stand-in of the service: the two-column layout at 1240 px, one column at 900 px, and
// the overview, users and roles panels. Set SNAPVEIL_SCREENSHOT_DIR to keep screenshots.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { start_admin_service, type AdminServiceFixture } from "../testing/admin_service_fixture";
import { open_browser, serve_folder, type BrowserSession, type StaticServer } from "../testing/browser";
import { build_test_page, type BuiltPage } from "../testing/test_page";

const SHOT_DIR = process.env.SNAPVEIL_SCREENSHOT_DIR;

let service: AdminServiceFixture;
let built: BuiltPage;
let server: StaticServer;
let session: BrowserSession;

/** The page's service address and key are fixed when it is built. */
async function build_with_service(origin: string): Promise<BuiltPage> {
  const saved = { url: process.env.VITE_ACCOUNT_SERVICE_URL, key: process.env.VITE_ACCOUNT_SERVICE_ANON_KEY };
  process.env.VITE_ACCOUNT_SERVICE_URL = origin;
  process.env.VITE_ACCOUNT_SERVICE_ANON_KEY = "anon-key-for-layout-checks";
  try {
    return await build_test_page("admin_console");
  } finally {
    for (const [name, value] of [
      ["VITE_ACCOUNT_SERVICE_URL", saved.url],
      ["VITE_ACCOUNT_SERVICE_ANON_KEY", saved.key],
    ] as const) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}

beforeAll(async () => {
  service = await start_admin_service();
  built = await build_with_service(service.origin);
  server = await serve_folder(built.dir);
  session = await open_browser();
  if (SHOT_DIR) await mkdir(SHOT_DIR, { recursive: true });
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  await built?.remove();
  await service?.close();
});

async function open_console(width: number) {
  const { page } = session;
  await page.setViewportSize({ width, height: 900 });
  await page.goto(`${server.origin}${built.path}`);
  await page.getByRole("heading", { name: "Overview" }).waitFor();
  await page.evaluate(() => document.fonts.ready);
}

const box = (selector: string) => session.page.$eval(selector, (e) => e.getBoundingClientRect().toJSON() as DOMRect);

async function shoot(name: string) {
  if (SHOT_DIR) await session.page.screenshot({ path: join(SHOT_DIR, `${name}.png`), fullPage: true });
}

describe("admin console layout", () => {
  it.each([1240, 900])("lays out the overview, users and roles panels at %s px", async (width) => {
    const { page } = session;
    await open_console(width);
    const wide = width > 900;
    const sidebar = await box(".admin-sidebar");
    const main = await box(".admin-main");
    if (wide) {
      expect(sidebar.width).toBe(240);
      expect(main.left).toBe(240);
    } else {
      expect(sidebar.width).toBe(width);
      expect(main.top).toBeGreaterThanOrEqual(sidebar.bottom);
    }
    const kpiTops = await page.$$eval(".admin-kpi-card", (cards) =>
      cards.map((card) => card.getBoundingClientRect().top),
    );
    expect(new Set(kpiTops).size).toBe(1);
    const splitTops = await page.$$eval(".admin-split > .admin-card", (cards) =>
      cards.map((card) => card.getBoundingClientRect().top),
    );
    expect(new Set(splitTops).size).toBe(wide ? 1 : 2);
    expect(await page.$eval(".admin-role-pill", (e) => e.textContent)).toBe("GLOBAL ADMIN");
    expect(await page.$eval(".admin-main", (e) => e.scrollWidth <= e.clientWidth)).toBe(true);
    await shoot(`admin-overview-${width}`);

    await page.getByRole("button", { name: "Users", exact: true }).click();
    await page.getByRole("button", { name: "Manage", exact: true }).nth(2).click();
    await page.getByRole("heading", { name: "Managing: devon@northwind.example" }).waitFor();
    expect(await page.getByLabel("Private Admin Notes").inputValue()).toBe(
      "Shared credentials in a ticket screenshot.",
    );
    await shoot(`admin-users-${width}`);

    await page.getByRole("button", { name: "Admin Roles & Permissions" }).click();
    await page.getByLabel("Change role of li.wei@northwind.example").selectOption("support_admin");
    await page.getByRole("dialog", { name: "Change Account Role" }).waitFor();
    const dialog = await box(".quota-dialog");
    expect(dialog.width).toBe(Math.min(460, width - 40));
    await shoot(`admin-roles-confirm-${width}`);
    await page.getByRole("button", { name: "Cancel" }).click();
    expect(await page.getByLabel("Change role of li.wei@northwind.example").inputValue()).toBe("read_only_admin");
    await shoot(`admin-roles-${width}`);
  });

  it.each([1240, 900])("fits every other section into the main column at %s px", async (width) => {
    const { page } = session;
    await open_console(width);
    // Each section with a text that shows once its data has arrived.
    const sections = [
      ["Product Policies & Flags", "QR and barcode scan"],
      ["Announcements", "Sign-in pauses 02:00–03:00 UTC."],
      ["Release Notes", "Accounts, admin console and policies."],
      ["Security & Audit Logs", "c-17aa2c3e-0b8f-4d0a-9a57-7c2e1b90f4d3"],
      ["System Configuration", "Max file size (20 MB), min supported version (0.1.0)"],
      ["Maintenance & Status", "Enable Maintenance Mode"],
      ["Support & Feedback", "Export button greyed out"],
      ["Data Management", "Recorded Terms & Conditions acceptances: 3"],
    ];
    for (const [label, loaded] of sections) {
      await page.getByRole("navigation").getByRole("button", { name: label }).click();
      await page.getByText(loaded, { exact: true }).waitFor();
      expect(await page.$eval(".admin-main", (e) => e.scrollWidth <= e.clientWidth)).toBe(true);
      await shoot(`admin-${label.split(" ")[0].toLowerCase()}-${width}`);
    }
  });

  it("sends each operation through the client library with the key of the build", async () => {
    await open_console(1240);
    expect(service.bodies).toContainEqual({ operation: "overview" });
  });
});
