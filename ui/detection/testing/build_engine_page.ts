// Builds the engine harness page with the packaged engines into a temporary folder.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import { engine_assets_plugin } from "../../scripts/engine_assets";

const uiRoot = resolve(__dirname, "..", "..");

export async function build_engine_page(): Promise<{ folder: string; remove(): void }> {
  const folder = mkdtempSync(join(tmpdir(), "snapveil-engines-"));
  await build({
    root: uiRoot,
    configFile: false,
    logLevel: "error",
    plugins: [engine_assets_plugin()],
    worker: { format: "es" },
    build: {
      outDir: folder,
      emptyOutDir: true,
      assetsInlineLimit: 0,
      rollupOptions: { input: { harness: join(uiRoot, "detection", "testing", "engine_harness.html") } },
    },
  });
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}
