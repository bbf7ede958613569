// The built page in Chromium at the three layout widths: document title, frame structure, the narrow
// top bar, packaged fonts from the own origin, and loading a screenshot. Set
// SNAPVEIL_SCREENSHOT_DIR to keep a screenshot of each width.
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { open_browser, serve_folder, type BrowserSession, type StaticServer } from "../testing/browser";

const DIST = resolve(__dirname, "../dist");
const SHOT_DIR = process.env.SNAPVEIL_SCREENSHOT_DIR;

let server: StaticServer;
let session: BrowserSession;
let samplePng: Buffer;

beforeAll(async () => {
  server = await serve_folder(DIST);
  session = await open_browser();
  await session.page.setViewportSize({ width: 900, height: 500 });
  await session.page.setContent(
    "<body style='margin:0;background:#1d2632;color:#f5f7fa;font:28px monospace;padding:40px'>" +
      "DATABASE_URL=postgres://admin:s3cret@db.internal:5432/app<br>api_key = sk_live_51HxY2eZvKYlo2C</body>",
  );
  samplePng = await session.page.screenshot({ type: "png" });
  if (SHOT_DIR) await mkdir(SHOT_DIR, { recursive: true });
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

async function open_page(width: number) {
  const { page } = session;
  await page.setViewportSize({ width, height: 1100 });
  await page.goto(`${server.origin}/index.html`);
  await page.waitForSelector(".upload-zone");
  await page.evaluate(() => document.fonts.ready);
}

describe("workspace page layout", () => {
  it("titles and describes the page document", async () => {
    const { page } = session;
    await open_page(1240);
    expect(await page.title()).toBe("Snapveil — Screenshot privacy, in your hands");
    const description = await page.$eval("meta[name=description]", (e) => e.getAttribute("content"));
    expect(description).toBe("Snapveil — review and redact sensitive details in screenshots, locally.");
  });

  it.each([1240, 640, 560])("lays out at %s px and loads a screenshot", async (width) => {
    const { page } = session;
    await open_page(width);
    const noteVisible = await page.isVisible(".topbar-note");
    expect(noteVisible).toBe(width > 640);
    const account = page.getByRole("button", { name: "Open Snapveil account" });
    expect(await account.isVisible()).toBe(true);
    const accountTextSize = await page.$eval(".account-trigger-text", (e) => getComputedStyle(e).fontSize);
    expect(accountTextSize).toBe(width > 640 ? "11px" : "0px");
    const topbarHeight = await page.$eval(".topbar", (e) => e.getBoundingClientRect().height);
    expect(topbarHeight).toBe(width > 640 ? 72 : 60);
    const mainWidth = await page.$eval("main", (e) => e.getBoundingClientRect().width);
    expect(mainWidth).toBe(Math.min(860, width));
    const order = await page.$$eval("main > *", (nodes) => nodes.map((n) => n.className || n.tagName.toLowerCase()));
    expect(order).toEqual(["intro", "workbench", "privacy-note", "steps", "footer"]);
    if (SHOT_DIR) await page.screenshot({ path: join(SHOT_DIR, `workspace-empty-${width}.png`), fullPage: true });

    await page.setInputFiles("input[type=file]", {
      name: "deploy-credentials-from-the-staging-cluster-console-window.png",
      mimeType: "image/png",
      buffer: samplePng,
    });
    await page.waitForSelector(".preview-state .image-stage img");
    await page.waitForFunction(() => (document.querySelector(".image-stage img") as HTMLImageElement | null)?.complete);
    expect(await page.textContent(".file-copy span")).toMatch(/KB$/);
    const nameBox = await page.$eval(".file-copy strong", (e) => ({
      width: e.getBoundingClientRect().width,
      cut: e.scrollWidth > e.clientWidth,
    }));
    expect(nameBox.width).toBeLessThanOrEqual(width > 640 ? 570 : 210);
    const steps = await page.$$eval(".step", (nodes) => nodes.map((n) => n.className));
    expect(steps).toEqual(["step active", "step", "step"]);
    expect(await page.isVisible(".step-check")).toBe(true);
    if (SHOT_DIR) await page.screenshot({ path: join(SHOT_DIR, `workspace-loaded-${width}.png`), fullPage: true });
  });

  it("refuses a file of another type under the workbench and keeps the loaded image", async () => {
    const { page } = session;
    await open_page(1240);
    await page.setInputFiles("input[type=file]", { name: "first.png", mimeType: "image/png", buffer: samplePng });
    await page.waitForSelector(".preview-state");
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(["GIF89a"], "anim.gif", { type: "image/gif" }));
      document
        .querySelector(".workbench")!
        .dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await expect
      .poll(() => page.textContent(".error-message"))
      .toBe("Choose a PNG, JPEG, or WebP image to get started.");
    expect(await page.textContent(".file-copy strong")).toBe("first.png");
  });

  it("lays the image out at its pixel size while the picture is still loading, and keeps that box", async () => {
    const page = await session.context.newPage();
    let release: () => void = () => undefined;
    const loaded = new Promise<void>((done) => (release = done));
    // The preview's own load is held until the layout has been measured.
    await page.route("**/held-preview.png", async (route) => {
      await loaded;
      await route.fulfill({ contentType: "image/png", body: samplePng });
    });
    await page.addInitScript(() => {
      const original = URL.createObjectURL.bind(URL);
      URL.createObjectURL = (object) =>
        object instanceof File ? `${location.origin}/held-preview.png` : original(object);
    });
    await page.setViewportSize({ width: 1240, height: 1100 });
    await page.goto(`${server.origin}/index.html`);
    await page.setInputFiles("input[type=file]", { name: "held.png", mimeType: "image/png", buffer: samplePng });
    await page.waitForSelector(".preview-state .image-stage img", { state: "attached" });
    const layout = () =>
      page.$eval(".annotated-image", (element) => {
        const image = element.querySelector("img")!;
        const { width, height } = element.getBoundingClientRect();
        return { width, height, complete: image.complete && image.naturalWidth > 0 };
      });
    const early = await layout();
    expect(early.complete).toBe(false);
    expect(early.height).toBe(390);
    expect(early.width).toBeCloseTo((390 * 900) / 500, 0);
    release();
    await page.waitForFunction(() => (document.querySelector(".image-stage img") as HTMLImageElement).naturalWidth > 0);
    expect(await layout()).toEqual({ ...early, complete: true });
    await page.close();
  });

  it("loads its fonts from its own origin only", async () => {
    await open_page(1240);
    const families = await session.page.evaluate(() =>
      [...document.fonts].filter((face) => face.status === "loaded").map((face) => `${face.family} ${face.weight}`),
    );
    expect(families).toEqual(expect.arrayContaining(["DM Sans 400", "Manrope 800"]));
    const foreign = session.requestedUrls.filter(
      (url) => !url.startsWith(server.origin) && !url.startsWith("data:") && !url.startsWith("blob:"),
    );
    expect(foreign).toEqual([]);
    expect(server.requests.some((path) => /\/assets\/dm-sans-latin-400-normal-[\w-]+\.woff2$/.test(path))).toBe(true);
  });

  it("the wheel over the settings dialog or its backdrop leaves the page behind it where it was", async () => {
    const { page } = session;
    await open_page(1240);
    await page.setViewportSize({ width: 1240, height: 900 });
    await page.setInputFiles("input[type=file]", { name: "tall.png", mimeType: "image/png", buffer: samplePng });
    await page.waitForSelector(".preview-state .image-stage img");
    const frames = () =>
      page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.getByRole("button", { name: "Open integrations settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Integrations" });
    const behind = await page.evaluate(() => window.scrollY);
    const box = (await dialog.boundingBox())!;
    for (const [x, y] of [
      [box.x + box.width / 2, box.y + box.height / 2],
      [box.x / 2, 450],
    ]) {
      await page.mouse.move(x, y);
      for (let i = 0; i < 6; i += 1) await page.mouse.wheel(0, 400);
      await frames();
      expect(await page.evaluate(() => window.scrollY)).toBe(behind);
    }

    await page.getByRole("button", { name: "Close integrations settings" }).click();
    await page.mouse.wheel(0, 400);
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBeGreaterThan(behind);
  });
});
