// Creates the BlazeFace detector from the packaged vision runtime and model, resolved
// against the caller's own location.
import { FaceDetector, FilesetResolver } from "@mediapipe/tasks-vision";
import { FACE_MIN_SCORE } from "./face_geometry";

export const VISION_RUNTIME_FOLDER = "/mediapipe";
export const FACE_MODEL_PATH = "/models/blaze_face_full_range.tflite";

/** A WebGL-capable canvas for the detector, or undefined when the environment offers none. */
export function graphics_canvas(
  create: () => HTMLCanvasElement | OffscreenCanvas,
): HTMLCanvasElement | OffscreenCanvas | undefined {
  const canvas = create();
  const context = (canvas.getContext("webgl2") ?? canvas.getContext("webgl")) as unknown;
  return context ? canvas : undefined;
}

interface UsageLogger {
  error?: unknown;
  flush(): void;
  close(): void;
}

function is_usage_logger(value: unknown): value is UsageLogger {
  if (!value || typeof value !== "object") return false;
  const candidate = value as Record<string, unknown>;
  return (
    typeof candidate.flush === "function" &&
    typeof candidate.close === "function" &&
    Object.values(candidate).some((member) => typeof (member as { send?: unknown } | null)?.send === "function")
  );
}

/**
 * The vision runtime keeps a usage logger that posts to a remote service every minute
 * and when the task closes. It is switched off here: marked failed (its flush then sends
 * nothing) and closed, which also stops its timer. Without it found, no detector is given.
 */
export function silence_usage_logging(detector: object): void {
  const seen = new Set<unknown>();
  const search = (value: unknown, depth: number): UsageLogger | undefined => {
    if (!value || typeof value !== "object" || seen.has(value) || depth > 2) return undefined;
    seen.add(value);
    if (is_usage_logger(value)) return value;
    for (const member of Object.values(value)) {
      const found = search(member, depth + 1);
      if (found) return found;
    }
    return undefined;
  };
  const logger = search(detector, 0);
  if (!logger) throw new Error("The vision runtime's usage logger was not found.");
  logger.error = new Error("Usage logging is off.");
  logger.close();
}

/** Refuses every request of this worker that leaves the page's own origin. */
export function keep_requests_on_origin(scope: { fetch: typeof fetch; location: { origin: string } }): void {
  const ownFetch = scope.fetch.bind(scope);
  scope.fetch = (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input), scope.location.origin);
    if (url.origin !== scope.location.origin) return Promise.reject(new TypeError("Requests stay on this device."));
    return ownFetch(input, init);
  };
}

/**
 * The runtime's code, compiled once per page or worker from its own address: every detector
 * still gets a fresh instance (its own memory and state) without compiling the 14 MB module
 * again. A failed compile is forgotten, so a later detector tries again.
 */
let compiledRuntime: { url: string; module: Promise<WebAssembly.Module> } | undefined;

function compiled_runtime(url: string): Promise<WebAssembly.Module> {
  if (compiledRuntime?.url !== url) {
    const module = fetch(url, { credentials: "same-origin" }).then(async (response) => {
      if (!response.ok) throw new Error(`The vision runtime could not be loaded (${response.status}).`);
      return WebAssembly.compile(await response.arrayBuffer());
    });
    const entry = { url, module };
    module.catch(() => {
      if (compiledRuntime === entry) compiledRuntime = undefined;
    });
    compiledRuntime = entry;
  }
  return compiledRuntime.module;
}

/** Lets go of the compiled runtime once no detector is wanted; the next one compiles it again. */
export function forget_compiled_runtime(): void {
  compiledRuntime = undefined;
}

export async function create_face_detector(
  base: string,
  canvas: HTMLCanvasElement | OffscreenCanvas,
): Promise<FaceDetector> {
  const fileset = await FilesetResolver.forVisionTasks(new URL(VISION_RUNTIME_FOLDER, base).href, true);
  // The library loads its loader with a classic script element on the page thread, which
  // cannot run the module variant; importing it here works on both threads.
  const loader = (await import(/* @vite-ignore */ fileset.wasmLoaderPath)) as { default: unknown };
  const runtime = await compiled_runtime(fileset.wasmBinaryPath);
  // The loader reads both globals when the task is created and clears them.
  (globalThis as { ModuleFactory?: unknown }).ModuleFactory = loader.default;
  (globalThis as { Module?: unknown }).Module = {
    instantiateWasm: (imports: WebAssembly.Imports, receive: (instance: WebAssembly.Instance) => void) => {
      void WebAssembly.instantiate(runtime, imports).then(receive);
      return {};
    },
  };
  const detector = await FaceDetector.createFromOptions(
    { ...fileset, wasmLoaderPath: "" },
    {
      baseOptions: { modelAssetPath: new URL(FACE_MODEL_PATH, base).href, delegate: "CPU" },
      runningMode: "IMAGE",
      minDetectionConfidence: FACE_MIN_SCORE,
      minSuppressionThreshold: 0.3,
      canvas,
    },
  );
  try {
    silence_usage_logging(detector);
  } catch (error) {
    detector.close();
    throw error;
  }
  return detector;
}
