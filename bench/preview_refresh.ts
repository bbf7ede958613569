// Time from a mask change to the refreshed redacted preview, in Chromium, on the real page.
// Run through bench/preview-refresh.bench.sh; prints medians only.
import { build_app_page } from "../ui/testing/app_page";
import { openBrowser, serveFolder } from "../ui/testing/browser";

const SIZES: ReadonlyArray<readonly [number, number]> = [
  [1920, 1080],
  [3840, 2160],
];
const RUNS = 7;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export async function main(): Promise<void> {
  const app = await build_app_page();
  const server = await serveFolder(app.dir);
  const session = await openBrowser();
  const { page } = session;
  await page.setViewportSize({ width: 1400, height: 1000 });
  try {
    for (const [width, height] of SIZES) {
      await page.goto(`${server.origin}/index.html`);
      const png = await page.evaluate(
        async ([w, h]) => {
          const canvas = new OffscreenCanvas(w, h);
          const context = canvas.getContext("2d")!;
          const gradient = context.createLinearGradient(0, 0, w, h);
          gradient.addColorStop(0, "#f4f6fb");
          gradient.addColorStop(1, "#d8e0f0");
          context.fillStyle = gradient;
          context.fillRect(0, 0, w, h);
          context.fillStyle = "#1f2937";
          context.font = `${Math.round(h / 60)}px monospace`;
          for (let y = 40; y < h; y += Math.round(h / 40)) {
            context.fillText(`line ${y}: export API_TOKEN=sk_live_${y.toString(16)}abcdef0123456789`, 30, y);
          }
          const blob = await canvas.convertToBlob({ type: "image/png" });
          return Array.from(new Uint8Array(await blob.arrayBuffer()));
        },
        [width, height] as const,
      );
      await page.getByLabel("Choose a screenshot").setInputFiles({ name: "bench.png", mimeType: "image/png", buffer: Buffer.from(png) });
      await page.waitForFunction(() => (document.querySelector(".annotated-image img") as HTMLImageElement | null)?.naturalWidth! > 0);
      await page.getByRole("button", { name: "Draw redaction" }).click();
      const box = (await page.locator(".annotated-image").boundingBox())!;
      const times: number[] = [];
      for (let run = 0; run < RUNS; run++) {
        const refreshed = page.evaluate(
          () =>
            new Promise<number>((resolve) => {
              const selector = 'img[alt="Flattened image preview with redaction pixels applied"]';
              const previous = document.querySelector<HTMLImageElement>(selector)?.src ?? null;
              let changedAt = 0;
              document.addEventListener("pointerup", () => (changedAt = performance.now()), { capture: true, once: true });
              const observer = new MutationObserver(() => {
                const image = document.querySelector<HTMLImageElement>(selector);
                if (!changedAt || !image || !image.src || image.src === previous) return;
                observer.disconnect();
                image.decode().then(() => resolve(performance.now() - changedAt));
              });
              observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["src"] });
            }),
        );
        const y = box.y + box.height * (0.1 + run * 0.1);
        await page.mouse.move(box.x + box.width * 0.1, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 0.6, y + box.height * 0.05, { steps: 3 });
        await page.mouse.up();
        times.push(await refreshed);
      }
      console.log(`preview refresh ${width}x${height}: median ${median(times).toFixed(1)} ms over ${RUNS} mask changes`);
    }
  } finally {
    await session.close();
    await server.close();
    await app.remove();
  }
}
