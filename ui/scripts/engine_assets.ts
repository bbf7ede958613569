// Packages the detection engines with the page: the OCR worker, core and English data,
// the vision runtime and the two face models (with the metadata the face detector
// needs, added at build time). Everything is served from the page's own origin; the
// page never loads engine code from anywhere else.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { embed_model_metadata } from "./embed_model_metadata.ts";

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const modules = join(uiRoot, "node_modules");
const modelsSource = resolve(uiRoot, "..", "assets", "models");

/** Served path (without the leading slash) to the installed file it is copied from. */
const COPIED_FILES: Record<string, string> = {
  "tesseract/worker.min.js": "tesseract.js/dist/worker.min.js",
  "tesseract/core/tesseract-core-lstm.wasm.js": "tesseract.js-core/tesseract-core-lstm.wasm.js",
  "tesseract/core/tesseract-core-simd-lstm.wasm.js": "tesseract.js-core/tesseract-core-simd-lstm.wasm.js",
  "tesseract/core/tesseract-core-relaxedsimd-lstm.wasm.js": "tesseract.js-core/tesseract-core-relaxedsimd-lstm.wasm.js",
  "tesseract/lang/eng.traineddata.gz": "@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz",
  "mediapipe/vision_wasm_module_internal.js": "@mediapipe/tasks-vision/wasm/vision_wasm_module_internal.js",
  "mediapipe/vision_wasm_module_internal.wasm": "@mediapipe/tasks-vision/wasm/vision_wasm_module_internal.wasm",
};

/** Served model path to the BlazeFace file of @mediapipe/face_detection it is built from. */
const FACE_MODELS: Record<string, string> = {
  "models/blaze_face_full_range.tflite": "@mediapipe/face_detection/face_detection_full_range.tflite",
  "models/blaze_face_short_range.tflite": "@mediapipe/face_detection/face_detection_short_range.tflite",
};

/** Compiles the face detector's metadata (JSON) with the metadata schema through `flatc`. */
export function compile_face_metadata(): Uint8Array {
  const out = mkdtempSync(join(tmpdir(), "snapveil-metadata-"));
  try {
    execFileSync(
      "flatc",
      ["-b", "-o", out, join(modelsSource, "model_metadata.fbs"), join(modelsSource, "face_detector_metadata.json")],
      { stdio: ["ignore", "ignore", "pipe"] },
    );
    const [file] = readdirSync(out);
    return new Uint8Array(readFileSync(join(out, file)));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

/** Every engine file by served path, built afresh. */
export function build_engine_assets(): Map<string, Uint8Array> {
  const files = new Map<string, Uint8Array>();
  for (const [served, source] of Object.entries(COPIED_FILES)) {
    files.set(served, new Uint8Array(readFileSync(join(modules, source))));
  }
  const metadata = compile_face_metadata();
  for (const [served, source] of Object.entries(FACE_MODELS)) {
    files.set(served, embed_model_metadata(new Uint8Array(readFileSync(join(modules, source))), metadata));
  }
  return files;
}

const CONTENT_TYPES: Record<string, string> = {
  js: "text/javascript",
  wasm: "application/wasm",
  gz: "application/gzip",
  tflite: "application/octet-stream",
};

export function engine_assets_plugin(): Plugin {
  let files: Map<string, Uint8Array> | undefined;
  const load = () => (files ??= build_engine_assets());
  return {
    name: "snapveil-engine-assets",
    generateBundle() {
      for (const [fileName, source] of load()) this.emitFile({ type: "asset", fileName, source });
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const path = decodeURIComponent(new URL(req.url ?? "/", "http://localhost").pathname).replace(/^\//, "");
        const body = load().get(path);
        if (!body) return next();
        res.setHeader("Content-Type", CONTENT_TYPES[path.split(".").pop() ?? ""] ?? "application/octet-stream");
        res.end(body);
      });
    },
  };
}
