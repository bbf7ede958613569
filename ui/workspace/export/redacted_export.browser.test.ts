// The main road in the browser preview: open a screenshot holding a credential, mask it,
// confirm the flattened preview and download it; the file must hold exactly the masks.
// Marking findings keeps the review list in its place under the pointer.
import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { build_app_page, type BuiltApp } from "../../testing/app_page";
import {
  open_browser,
  SCAN_TEST_TIMEOUT,
  serve_folder,
  type BrowserSession,
  type StaticServer,
} from "../../testing/browser";
import { text_screenshot } from "../../testing/text_screenshot";

let app: BuiltApp;
let server: StaticServer;
let session: BrowserSession;

beforeAll(async () => {
  app = await build_app_page();
  server = await serve_folder(app.dir);
  session = await open_browser();
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

/** The chunk types of a PNG file, in order. */
function png_chunk_types(bytes: Buffer): string[] {
  const types: string[] = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    types.push(bytes.toString("latin1", at + 4, at + 8));
    at += 12 + length;
  }
  return types;
}

interface Comparison {
  size: number[];
  sourceSize: number[];
  /** Pixels of the output that are neither opaque black nor equal to the source. */
  changedOutsideBlack: number;
  blackInSource: number;
  /** Opaque black pixels outside every listed mask. */
  blackOutsideMasks: number;
  /** Pixels inside a listed mask that are not opaque black. */
  holesInMasks: number;
  blackBounds: number[];
}

/** Compares the downloaded PNG with the source, pixel by pixel, in the page. */
async function compare(source: number[], output: Buffer, masks: number[][]): Promise<Comparison> {
  return session.page.evaluate(
    async ({ source, output, masks }) => {
      const pixels = async (bytes: number[]) => {
        const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/png" }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext("2d")!;
        context.drawImage(bitmap, 0, 0);
        return {
          width: bitmap.width,
          height: bitmap.height,
          data: context.getImageData(0, 0, bitmap.width, bitmap.height).data,
        };
      };
      const a = await pixels(source);
      const b = await pixels(output);
      const inside = (x: number, y: number) =>
        masks.some(([mx, my, mw, mh]) => x >= mx && x < mx + mw && y >= my && y < my + mh);
      let changedOutsideBlack = 0,
        blackInSource = 0,
        blackOutsideMasks = 0,
        holesInMasks = 0;
      let left = Infinity,
        top = Infinity,
        right = -1,
        bottom = -1;
      for (let y = 0; y < b.height; y++) {
        for (let x = 0; x < b.width; x++) {
          const i = (y * b.width + x) * 4;
          const black = b.data[i] === 0 && b.data[i + 1] === 0 && b.data[i + 2] === 0 && b.data[i + 3] === 255;
          if (a.data[i] === 0 && a.data[i + 1] === 0 && a.data[i + 2] === 0) blackInSource++;
          if (black) {
            left = Math.min(left, x);
            top = Math.min(top, y);
            right = Math.max(right, x);
            bottom = Math.max(bottom, y);
            if (!inside(x, y)) blackOutsideMasks++;
          } else {
            if (inside(x, y)) holesInMasks++;
            if ([0, 1, 2, 3].some((k) => a.data[i + k] !== b.data[i + k])) changedOutsideBlack++;
          }
        }
      }
      return {
        size: [b.width, b.height],
        sourceSize: [a.width, a.height],
        changedOutsideBlack,
        blackInSource,
        blackOutsideMasks,
        holesInMasks,
        blackBounds: [left, top, right - left + 1, bottom - top + 1],
      };
    },
    { source, output: Array.from(output), masks },
  );
}

/** The listed masks' geometry "x, y, w, h" (finding masks are whole pixels). */
async function listed_masks(): Promise<number[][]> {
  const texts = await session.page
    .getByRole("list", { name: "Redaction rectangles" })
    .locator("code")
    .allTextContents();
  return texts.map((text) => text.match(/-?\d+/g)!.map(Number));
}

async function confirm_and_download(name: string): Promise<Buffer> {
  const { page } = session;
  const download = page.getByRole("button", { name: "Download PNG" });
  await page.getByAltText("Flattened image preview with redaction pixels applied").waitFor();
  expect(await download.isDisabled()).toBe(true);
  await page.getByLabel("I reviewed this flattened redacted preview.").check();
  const [file] = await Promise.all([page.waitForEvent("download"), download.click()]);
  expect(file.suggestedFilename()).toBe(name);
  const output = await readFile((await file.path())!);
  expect(output.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  expect(png_chunk_types(output).filter((type) => ["tEXt", "zTXt", "iTXt", "eXIf", "tIME"].includes(type))).toEqual([]);
  return output;
}

/** Opens the screenshot through the file input and waits until its scan has finished. */
async function open_and_scan(name: string, source: number[]): Promise<void> {
  const { page } = session;
  await page
    .getByLabel("Choose a screenshot")
    .setInputFiles({ name, mimeType: "image/png", buffer: Buffer.from(source) });
  await page.getByRole("button", { name: "Find text" }).click();
  await page.getByRole("heading", { name: "Review flagged text" }).waitFor({ timeout: 240_000 });
  await page.getByText(/^Local image scan (complete|partial)/).waitFor({ timeout: 240_000 });
}

describe("redacted export in the browser preview", { timeout: SCAN_TEST_TIMEOUT }, () => {
  it("scans a credential, masks it and downloads exactly the masked pixels", async () => {
    const { page } = session;
    await page.goto(`${server.origin}/index.html`);
    const source = await text_screenshot(
      session.page,
      [
        "Deploy settings",
        "password: Tr0ub4dor-Horse-Battery-42",
        "DATABASE_URL=postgres://admin:S3cretPassw0rd@db.internal:5432/app",
      ],
      "28px monospace",
    );
    await open_and_scan("deploy.png", source);
    // Whatever auto-redaction left open is marked by hand.
    const mark = page.getByRole("button", { name: "Mark for redaction" });
    while ((await mark.count()) > 0) await mark.first().click();
    const masks = await listed_masks();
    expect(masks.length).toBeGreaterThan(0);

    const output = await confirm_and_download("deploy-redacted.png");
    const result = await compare(source, output, masks);
    expect(result.blackInSource).toBe(0);
    expect(result.size).toEqual(result.sourceSize);
    expect(result.holesInMasks).toBe(0);
    expect(result.blackOutsideMasks).toBe(0);
    expect(result.changedOutsideBlack).toBe(0);
    // The password line (second line, baseline at 130) is covered across its text.
    const [, top, , height] = result.blackBounds;
    expect(top).toBeLessThan(130);
    expect(top + height).toBeGreaterThan(120);
  });

  it("downloads a drawn mask as an exact opaque black rectangle and nothing else", async () => {
    const { page } = session;
    await page.goto(`${server.origin}/index.html`);
    const source = await text_screenshot(
      session.page,
      ["AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCY", "region = eu-west-1"],
      "20px sans-serif",
    );
    await page
      .getByLabel("Choose a screenshot")
      .setInputFiles({ name: "shot.png", mimeType: "image/png", buffer: Buffer.from(source) });
    const image = page.locator(".annotated-image");
    await page.waitForFunction(
      () => (document.querySelector(".annotated-image img") as HTMLImageElement)?.naturalWidth > 0,
    );

    await page.getByRole("button", { name: "Draw redaction" }).click();
    const box = (await image.boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.02, box.y + box.height * 0.25);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.35, { steps: 5 });
    await page.mouse.move(box.x + box.width * 0.9, box.y + box.height * 0.45, { steps: 5 });
    await page.mouse.up();
    const [[lx, ly, lw, lh]] = await listed_masks();

    const output = await confirm_and_download("shot-redacted.png");
    const first = await compare(source, output, []);
    expect(first.blackInSource).toBe(0);
    expect(first.size).toEqual(first.sourceSize);
    expect(first.changedOutsideBlack).toBe(0);
    const [x, y, w, h] = first.blackBounds;
    // The stored mask, rounded for the list, lies within a pixel of the blackened rectangle.
    expect(Math.abs(x - lx)).toBeLessThanOrEqual(1);
    expect(Math.abs(y - ly)).toBeLessThanOrEqual(1);
    expect(Math.abs(x + w - (lx + lw))).toBeLessThanOrEqual(1);
    expect(Math.abs(y + h - (ly + lh))).toBeLessThanOrEqual(1);
    expect(w).toBeGreaterThan(600);
    expect((await compare(source, output, [first.blackBounds])).holesInMasks).toBe(0);
  });

  it("marking findings keeps the review list where it was under the pointer", async () => {
    const { page } = session;
    await page.setViewportSize({ width: 1240, height: 900 });
    await page.goto(`${server.origin}/index.html`);
    // The desktop program's engine (WebKitGTK) does not anchor scrolling to what is in view.
    await page.addStyleTag({ content: "html { overflow-anchor: none; }" });
    const source = await text_screenshot(
      session.page,
      [
        "password: Tr0ub4dor-Horse-Battery-42",
        "DATABASE_URL=postgres://admin:S3cretPassw0rd@db.internal:5432/app",
        "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCY",
      ],
      "28px monospace",
    );
    await open_and_scan("keys.png", source);
    // Every finding waits for a decision by hand.
    await page.getByRole("checkbox", { name: /Auto-redact high-confidence secrets/ }).uncheck();
    const marks = page.getByRole("button", { name: /^(Mark for redaction|Add mask)$/ });
    expect(await marks.count()).toBeGreaterThanOrEqual(2);
    const preview = page.getByAltText("Flattened image preview with redaction pixels applied");

    for (let round = 0; round < 2; round += 1) {
      const button = marks.first();
      await button.evaluate((element) => element.scrollIntoView({ block: "center" }));
      const card = await button.evaluateHandle((element) => element.closest("article")!);
      const cardTop = () => card.evaluate((element) => element.getBoundingClientRect().top);
      const before = await cardTop();
      const { x, y, width, height } = (await button.boundingBox())!;
      await page.mouse.click(x + width / 2, y + height / 2);
      await preview.waitFor();
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      expect(Math.abs((await cardTop()) - before)).toBeLessThanOrEqual(1);
    }
  });
});
