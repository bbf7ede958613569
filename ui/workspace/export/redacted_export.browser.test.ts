// The main road in the browser preview: open a screenshot holding a credential, mask it,
// confirm the flattened preview and download it; the file must hold exactly the masks.
import { readFile } from "node:fs/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { build_app_page, type BuiltApp } from "../../testing/app_page";
import { openBrowser, serveFolder, type BrowserSession, type StaticServer } from "../../testing/browser";

let app: BuiltApp;
let server: StaticServer;
let session: BrowserSession;

beforeAll(async () => {
  app = await build_app_page();
  server = await serveFolder(app.dir);
  session = await openBrowser();
  await session.page.goto(`${server.origin}/index.html`);
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  await app?.remove();
});

/** The chunk types of a PNG file, in order. */
function png_chunk_types(bytes: Buffer): string[] {
  const types: string[] = [];
  for (let at = 8; at + 8 <= bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    types.push(bytes.toString("latin1", at + 4, at + 8));
    at += 12 + length;
  }
  return types;
}

describe("redacted export in the browser preview", () => {
  it("downloads a PNG whose only change is the opaque black mask", async () => {
    const { page } = session;
    // A screenshot of a credential on a light background; it holds no pure black pixel.
    const source = await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 640;
      canvas.height = 200;
      const context = canvas.getContext("2d")!;
      context.fillStyle = "#f4f6fb";
      context.fillRect(0, 0, 640, 200);
      context.fillStyle = "#1f3a8a";
      context.font = "20px sans-serif";
      context.fillText("AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCY", 20, 80);
      context.fillText("region = eu-west-1", 20, 140);
      const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), "image/png"));
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    });
    await page.getByLabel("Choose a screenshot").setInputFiles({
      name: "shot.png",
      mimeType: "image/png",
      buffer: Buffer.from(source),
    });
    const image = page.locator(".annotated-image");
    await image.locator("img").waitFor();
    await page.waitForFunction(() => (document.querySelector(".annotated-image img") as HTMLImageElement)?.naturalWidth > 0);

    await page.getByRole("button", { name: "Draw redaction" }).click();
    const box = (await image.boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.02, box.y + box.height * 0.25);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.35, { steps: 5 });
    await page.mouse.move(box.x + box.width * 0.9, box.y + box.height * 0.45, { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => page.getByRole("list", { name: "Redaction rectangles" }).getByRole("listitem").count()).toBe(1);

    const download = page.getByRole("button", { name: "Download PNG" });
    await page.getByAltText("Flattened image preview with redaction pixels applied").waitFor();
    expect(await download.isDisabled()).toBe(true);
    await page.getByLabel("I reviewed this flattened redacted preview.").check();
    const [file] = await Promise.all([page.waitForEvent("download"), download.click()]);
    expect(file.suggestedFilename()).toBe("shot-redacted.png");
    const output = await readFile((await file.path())!);

    expect(output.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    const chunks = png_chunk_types(output);
    expect(chunks.filter((type) => ["tEXt", "zTXt", "iTXt", "eXIf", "tIME"].includes(type))).toEqual([]);

    const listed = await page.getByRole("list", { name: "Redaction rectangles" }).locator("code").textContent();
    const [lx, ly, lw, lh] = listed!.match(/-?\d+/g)!.map(Number);

    const result = await page.evaluate(
      async ({ source, output }) => {
        const pixels = async (bytes: number[]) => {
          const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/png" }));
          const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
          const context = canvas.getContext("2d")!;
          context.drawImage(bitmap, 0, 0);
          return { width: bitmap.width, height: bitmap.height, data: context.getImageData(0, 0, bitmap.width, bitmap.height).data };
        };
        const a = await pixels(source);
        const b = await pixels(output);
        let left = Infinity, top = Infinity, right = -1, bottom = -1, changedOutsideBlack = 0, blackInSource = 0;
        for (let y = 0; y < b.height; y++) {
          for (let x = 0; x < b.width; x++) {
            const i = (y * b.width + x) * 4;
            const black = b.data[i] === 0 && b.data[i + 1] === 0 && b.data[i + 2] === 0 && b.data[i + 3] === 255;
            if (a.data[i] === 0 && a.data[i + 1] === 0 && a.data[i + 2] === 0) blackInSource++;
            if (black) {
              left = Math.min(left, x); top = Math.min(top, y); right = Math.max(right, x); bottom = Math.max(bottom, y);
            } else if ([0, 1, 2, 3].some((k) => a.data[i + k] !== b.data[i + k])) {
              changedOutsideBlack++;
            }
          }
        }
        let holes = 0;
        for (let y = top; y <= bottom; y++) {
          for (let x = left; x <= right; x++) {
            const i = (y * b.width + x) * 4;
            if (!(b.data[i] === 0 && b.data[i + 1] === 0 && b.data[i + 2] === 0 && b.data[i + 3] === 255)) holes++;
          }
        }
        return { size: [b.width, b.height], sourceSize: [a.width, a.height], rect: [left, top, right - left + 1, bottom - top + 1], holes, changedOutsideBlack, blackInSource };
      },
      { source, output: Array.from(output) },
    );

    expect(result.blackInSource).toBe(0);
    expect(result.size).toEqual(result.sourceSize);
    expect(result.holes).toBe(0);
    expect(result.changedOutsideBlack).toBe(0);
    const [x, y, w, h] = result.rect;
    // The mask's stored corner and size, rounded for the list, lie within a pixel of the blackened area.
    expect(Math.abs(x - lx)).toBeLessThanOrEqual(1);
    expect(Math.abs(y - ly)).toBeLessThanOrEqual(1);
    expect(Math.abs(x + w - (lx + lw))).toBeLessThanOrEqual(1);
    expect(Math.abs(y + h - (ly + lh))).toBeLessThanOrEqual(1);
    expect(w).toBeGreaterThan(400);
  });
});
