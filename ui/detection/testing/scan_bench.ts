// Benchmark page: times each scan stage on the decoded fixture screenshots named in the address
// (`?images=a.png,b.png&runs=3`), then publishes the figures on `window.scanBenchResult`
// and, with `&report`, posts them to `/result`.
import { scan_visual_codes } from "../codes/scan_visual_codes";
import { decode_image } from "../decoded_image";
import { scan_faces } from "../faces/scan_faces";
import { recognize_screenshot_text } from "../ocr/recognize_screenshot_text";

type StageTimes = Record<"ocr" | "codes" | "faces", number[]>;
interface BenchResult {
  images: Record<string, StageTimes>;
  error?: string;
}

async function time(run: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

async function main(): Promise<BenchResult> {
  const params = new URLSearchParams(location.search);
  const runs = Number(params.get("runs") ?? "3");
  const result: BenchResult = { images: {} };
  for (const name of (params.get("images") ?? "").split(",").filter(Boolean)) {
    const image = await decode_image(await (await fetch(`/fixtures/${name}`)).blob());
    const times: StageTimes = { ocr: [], codes: [], faces: [] };
    for (let i = 0; i < runs; i += 1) {
      times.ocr.push(await time(() => recognize_screenshot_text(image, () => undefined)));
      times.codes.push(await time(() => scan_visual_codes(image)));
      times.faces.push(await time(() => scan_faces(image)));
    }
    image.bitmap.close();
    result.images[name] = times;
  }
  return result;
}

void main()
  .catch((error: unknown) => ({ images: {}, error: String(error instanceof Error ? error.message : error) }))
  .then(async (result) => {
    Object.assign(window, { scanBenchResult: result });
    if (new URLSearchParams(location.search).has("report")) {
      await fetch("/result", { method: "POST", body: JSON.stringify(result) });
    }
  });
