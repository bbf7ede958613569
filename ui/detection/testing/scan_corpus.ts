// Detection corpus page: reads each screenshot named in the address
// (`?images=a.png,b.png&scale=auto`) with the OCR pipeline, runs the text rules and the
// auto-redaction selection on the result, and publishes the findings, the masks and the
// OCR time on `window.scanCorpusResult` (and, with `&report`, posts them to `/result`).
// `scale` is the enlargement of the page engine's source pass: `auto` (the page's own
// choice) or a number. `scale=native` reads every pass with the desktop program's native
// reader instead, reached through the benchmark server's `/native-read` (the page's grey
// copies go there as they go to the program).
import { select_auto_redactions } from "../auto_redaction";
import { decode_image, type DecodedImage } from "../decoded_image";
import type { ImageRect } from "../findings";
import { native_ocr_engine_factory, RECOGNIZE_TEXT_COMMAND, type NativeRequest } from "../ocr/native_ocr_engine";
import { PAGE_ENGINE_FORM, prepare_ocr_variants, type VariantForm } from "../ocr/ocr_variants";
import {
  NATIVE_OCR_DEPS,
  PAGE_OCR_DEPS,
  prepare_ocr_engine,
  recognize_screenshot_text,
  type OcrPipelineDeps,
} from "../ocr/recognize_screenshot_text";
import { run_text_rules } from "../rules/run_text_rules";

interface ImageResult {
  ocrMs: number;
  findings: { box: ImageRect; categories: string[]; risk: string; confidence: number; text: string }[];
  masks: ImageRect[];
  /** The recognised lines, for a look at what was read. */
  lines: string[];
}

function page_deps(scaleParam: string): OcrPipelineDeps {
  const scale = Number(scaleParam);
  const form: VariantForm =
    scaleParam === "auto"
      ? PAGE_ENGINE_FORM
      : { sourceScale: () => (scale > 1 ? scale : undefined), greyCopies: false };
  return {
    ...PAGE_OCR_DEPS,
    prepareVariants: (image: DecodedImage, signal?: AbortSignal) => prepare_ocr_variants(image, signal, form),
  };
}

function native_deps(): OcrPipelineDeps {
  const read = async (command: string, request?: NativeRequest) => {
    if (command !== RECOGNIZE_TEXT_COMMAND) return null;
    const answer = (await (await fetch("/native-read", { method: "POST", body: request?.image })).json()) as {
      error?: string;
    };
    if (answer.error) throw new Error(answer.error);
    return answer;
  };
  return { ...NATIVE_OCR_DEPS, createEngine: native_ocr_engine_factory(read, async () => () => undefined) };
}

async function main(): Promise<Record<string, ImageResult>> {
  const params = new URLSearchParams(location.search);
  const scaleParam = params.get("scale") ?? "auto";
  const deps = scaleParam === "native" ? native_deps() : page_deps(scaleParam);
  if (scaleParam !== "native") prepare_ocr_engine();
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
      findings: findings.map(({ box, categories, risk, confidence, text }) => ({
        box,
        categories,
        risk,
        confidence,
        text,
      })),
      masks: select_auto_redactions(findings).map((finding) => finding.box),
      lines: ocr.lines.map((line) => line.text),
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
