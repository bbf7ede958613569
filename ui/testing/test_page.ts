// Builds a small test page of the UI's own modules with Vite into a temporary folder,
// so the browser tests can run real code in Chromium.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";

export interface BuiltPage {
  dir: string;
  /** Path of the page below `dir`, for the served origin. */
  path: string;
  remove(): Promise<void>;
}

/** Builds `testing/pages/<name>.html` and its scripts; `env` sets build-time `import.meta.env` values. */
export async function build_test_page(name: string, env: Record<string, string> = {}): Promise<BuiltPage> {
  const root = resolve(__dirname, "..");
  const dir = await mkdtemp(join(tmpdir(), "snapveil-page-"));
  await build({
    root,
    configFile: false,
    logLevel: "warn",
    base: "/",
    define: Object.fromEntries(
      Object.entries(env).map(([key, value]) => [`import.meta.env.${key}`, JSON.stringify(value)]),
    ),
    build: {
      outDir: dir,
      emptyOutDir: true,
      assetsInlineLimit: 0,
      rollupOptions: { input: resolve(root, "testing/pages", `${name}.html`) },
    },
  });
  return { dir, path: `/testing/pages/${name}.html`, remove: () => rm(dir, { recursive: true, force: true }) };
}
