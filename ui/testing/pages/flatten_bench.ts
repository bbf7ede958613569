// Benchmark page: flattens and encodes a decoded 3840 x 2160 screenshot with 50 masks
// several times and reports each run's time; posts the result to /result when asked
// (?report).
import type { ImageRect } from "../../detection/findings";
import { decode_image } from "../../detection/decoded_image";
import { flatten_redactions_to_png } from "../../workspace/flatten";

async function screenshot_like_png(width: number, height: number): Promise<Blob> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d")!;
  context.fillStyle = "#1d2632";
  context.fillRect(0, 0, width, height);
  context.font = "22px monospace";
  let seed = 11;
  for (let y = 30; y < height; y += 30) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    context.fillStyle = `hsl(${seed % 360}, 60%, 75%)`;
    context.fillText(`line ${y} token=${seed.toString(36)}${(seed * 7).toString(36)} user@example.internal`.repeat(3), 20, y);
  }
  return canvas.convertToBlob({ type: "image/png" });
}

function masks_for(width: number, height: number, count: number): ImageRect[] {
  return Array.from({ length: count }, (_, i) => ({
    x: (i * 373) % (width - 400),
    y: (i * 41) % (height - 40),
    width: 120 + (i % 9) * 30,
    height: 24,
  }));
}

async function run(): Promise<{ runs: number[]; bytes: number }> {
  const params = new URLSearchParams(location.search);
  const count = Number(params.get("runs") ?? "7");
  const source = await decode_image(await screenshot_like_png(3840, 2160));
  const masks = masks_for(3840, 2160, 50);
  const runs: number[] = [];
  let bytes = 0;
  for (let i = 0; i < count + 1; i++) {
    const started = performance.now();
    const png = await flatten_redactions_to_png(source, masks);
    const elapsed = performance.now() - started;
    bytes = png.size;
    if (i > 0) runs.push(elapsed);
  }
  return { runs, bytes };
}

declare global {
  interface Window {
    flattenBenchResult?: { runs: number[]; bytes: number } | { error: string };
  }
}

run().then(
  async (result) => {
    window.flattenBenchResult = result;
    if (location.search.includes("report")) await fetch("/result", { method: "POST", body: JSON.stringify(result) });
  },
  async (error: unknown) => {
    const failure = { error: String(error) };
    window.flattenBenchResult = failure;
    if (location.search.includes("report")) await fetch("/result", { method: "POST", body: JSON.stringify(failure) });
  },
);
