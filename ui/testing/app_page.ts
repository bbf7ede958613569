// Builds the real page (index.html and everything it loads) with the project's Vite
// configuration, for browser tests of whole workflows. The build is made once per run, in the
// folder of the global setup (app_page_folder.ts), which removes it when the run ends: every
// test file builds it with the same configuration, and the browser tests run one file at a time
// (vite.config.ts), so no two builds write into the folder at once.
import { access, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { inject } from "vitest";

export interface BuiltApp {
  dir: string;
}

export async function build_app_page(): Promise<BuiltApp> {
  const root = fileURLToPath(new URL("..", import.meta.url));
  const folder = inject("appPageFolder");
  const dir = join(folder, "page");
  // Written once the build is whole: a build that failed halfway is made again.
  const built = join(folder, "built");
  const done = await access(built).then(
    () => true,
    () => false,
  );
  if (!done) {
    await build({ root, logLevel: "warn", build: { outDir: dir, emptyOutDir: true } });
    await writeFile(built, "");
  }
  return { dir };
}
