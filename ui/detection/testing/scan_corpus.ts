// Detection corpus page: reads each screenshot named in the address
// (`?images=a.png,b.png&scale=auto`) with the OCR pipeline, runs the text rules and the
// auto-redaction selection on the result, and publishes the findings, the masks and the
// OCR time on `window.scanCorpusResult` (and, with `&report`, posts them to `/result`).
// `scale` is the enlargement of the source pass: `auto` (the page's own choice) or a number.
import { select_auto_redactions } from "../auto_redaction";
import type { ImageRect } from "../findings";
import { prepare_ocr_variants, source_pass_scale } from "../ocr/ocr_variants";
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
  const policy = scaleParam === "auto" ? source_pass_scale : () => Number(scaleParam);
  const deps = { ...DEFAULT_OCR_DEPS, prepareVariants: (file: Blob, signal?: AbortSignal) => prepare_ocr_variants(file, signal, policy) };
  prepare_ocr_engine();
  const results: Record<string, ImageResult> = {};
  for (const name of (params.get("images") ?? "").split(",").filter(Boolean)) {
    const file = await (await fetch(`/fixtures/${name}`)).blob();
    const bitmap = await createImageBitmap(file);
    const { width, height } = bitmap;
    bitmap.close();
    const start = performance.now();
    const ocr = await recognize_screenshot_text(file, () => undefined, undefined, deps);
    const ocrMs = performance.now() - start;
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
