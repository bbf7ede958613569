// A screenshot drawn in the page for the browser tests: dark text on a light background,
// without a single pure black pixel, as PNG bytes.
import type { Page } from "playwright-core";

export async function text_screenshot(page: Page, lines: string[], font: string): Promise<number[]> {
  return page.evaluate(
    async ({ lines, font }) => {
      const canvas = document.createElement("canvas");
      canvas.width = 900;
      canvas.height = 80 + lines.length * 60;
      const context = canvas.getContext("2d")!;
      context.fillStyle = "#f4f6fb";
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.fillStyle = "#1f2a44";
      context.font = font;
      lines.forEach((line, index) => context.fillText(line, 24, 70 + index * 60));
      const blob = await new Promise<Blob>((done) => canvas.toBlob((b) => done(b!), "image/png"));
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    },
    { lines, font },
  );
}
