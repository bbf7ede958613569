// Benchmark page: times each scan stage on the decoded fixture screenshots named in the address
// (`?images=a.png,b.png&runs=3`), then publishes the figures on `window.scanBenchResult`
// and, with `&report`, posts them to `/result`. Before every OCR run the page asks the
// bench server for a native OCR run on the same image (`/native?image=`), so the native
// reference runs between the page's runs, under the same machine load. The next engine is
// prepared before each run, as opening an image does in the program.
import { scan_visual_codes } from "../codes/scan_visual_codes";
import { decode_image } from "../decoded_image";
import { scan_faces } from "../faces/scan_faces";
import { prepare_face_detector } from "../faces/run_faces_on_page";
import { prepare_ocr_engine, recognize_screenshot_text } from "../ocr/recognize_screenshot_text";

type StageTimes = Record<"ocr" | "codes" | "faces" | "native", number[]>;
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
    const times: StageTimes = { ocr: [], codes: [], faces: [], native: [] };
    for (let i = 0; i < runs; i += 1) {
      prepare_ocr_engine();
      await prepare_face_detector(image);
      const native = (await (await fetch(`/native?image=${encodeURIComponent(name)}`)).json()) as { ms: number };
      times.native.push(native.ms);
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
