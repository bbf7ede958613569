// Builds the real page (index.html and everything it loads) with the project's Vite
// configuration into a temporary folder, for browser tests of whole workflows.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

export interface BuiltApp {
  dir: string;
  remove(): Promise<void>;
}

export async function build_app_page(): Promise<BuiltApp> {
  const root = fileURLToPath(new URL("..", import.meta.url));
  const dir = await mkdtemp(join(tmpdir(), "snapveil-app-"));
  await build({ root, logLevel: "warn", build: { outDir: dir, emptyOutDir: true } });
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}
