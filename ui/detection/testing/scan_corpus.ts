// Detection corpus page: reads each screenshot named in the address
// (`?images=a.png,b.png&scale=auto`) with the OCR pipeline, runs the text rules and the
// auto-redaction selection on the result, and publishes the findings, the masks and the
// OCR time on `window.scanCorpusResult` (and, with `&report`, posts them to `/result`).
// `scale` is the enlargement of the source pass: `auto` (the page's own choice) or a number.
import { select_auto_redactions } from "../auto_redaction";
import { decode_image, type DecodedImage } from "../decoded_image";
import type { ImageRect } from "../findings";
import { prepare_ocr_variants, sourcePassScale } from "../ocr/ocr_variants";
import { DEFAULT_OCR_DEPS, prepare_ocr_engine, recognize_screenshot_text } from "../ocr/recognize_screenshot_text";
import { run_text_rules } from "../rules/run_text_rules";

interface ImageResult {
  ocrMs: number;
  findings: { box: ImageRect; categories: string[]; risk: string; confidence: number }[];
  masks: ImageRect[];
}

async function main(): Promise<Record<string, ImageResult>> {
  const params = new URLSearchParams(location.search);
  const scaleParam = params.get("scale") ?? "auto";
  const policy = scaleParam === "auto" ? sourcePassScale : () => Number(scaleParam);
  const deps = {
    ...DEFAULT_OCR_DEPS,
    prepareVariants: (image: DecodedImage, signal?: AbortSignal) => prepare_ocr_variants(image, signal, policy),
  };
  prepare_ocr_engine();
  const results: Record<string, ImageResult> = {};
  for (const name of (params.get("images") ?? "").split(",").filter(Boolean)) {
    const image = await decode_image(await (await fetch(`/fixtures/${name}`)).blob());
    const { width, height } = image;
    const start = performance.now();
    const ocr = await recognize_screenshot_text(image, () => undefined, undefined, deps);
    const ocrMs = performance.now() - start;
    image.bitmap.close();
    const findings = run_text_rules(ocr, width, height);
    results[name] = {
      ocrMs,
      findings: findings.map(({ box, categories, risk, confidence }) => ({ box, categories, risk, confidence })),
      masks: select_auto_redactions(findings).map((finding) => finding.box),
    };
  }
  return results;
}

void main()
  .catch((error: unknown) => ({ error: String(error instanceof Error ? error.message : error) }))
  .then(async (result) => {
    Object.assign(window, { scanCorpusResult: result });
    if (new URLSearchParams(location.search).has("report")) {
      await fetch("/result", { method: "POST", body: JSON.stringify(result) });
    }
  });
