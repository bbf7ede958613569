// Builds the flatten benchmark page, serves it on 127.0.0.1 and runs it in Chromium
// (playwright-core) and in WebKitGTK's MiniBrowser under a private Xvfb. Prints figures only.
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { bench_result, median, run_in_minibrowser, serve_bench, with_chromium } from "./page_bench_host.mjs";

const uiDir = resolve(process.cwd());
const require = createRequire(join(uiDir, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);

const RUNS = 7;

const outDir = await mkdtemp(join(tmpdir(), "snapveil-bench-"));
await build({
  root: uiDir,
  configFile: false,
  logLevel: "error",
  build: { outDir, emptyOutDir: true, rollupOptions: { input: join(uiDir, "testing/pages/flatten_bench.html") } },
});

const bench = await serve_bench(() => outDir);
const pageUrl = `${bench.origin}/testing/pages/flatten_bench.html?runs=${RUNS}`;

const report = (engine, result) => {
  if (result.error) console.log(`${engine}: flatten 3840x2160, 50 masks: failed (${result.error})`);
  else
    console.log(
      `${engine}: flatten+encode 3840x2160, 50 masks: median ${median(result.runs).toFixed(1)} ms ` +
        `(min ${Math.min(...result.runs).toFixed(1)}, max ${Math.max(...result.runs).toFixed(1)}, ${result.runs.length} runs, PNG ${(result.bytes / 1048576).toFixed(2)} MB)`,
    );
};

try {
  report("chromium", await with_chromium(uiDir, (page) => bench_result(page, pageUrl, "flattenBenchResult", 300_000)));
  const webkit = await run_in_minibrowser(bench, `${pageUrl}&report`, 300_000);
  if (webkit) report("webkitgtk", webkit);
  else console.log("webkitgtk: not measured (MiniBrowser or Xvfb missing)");
} finally {
  bench.close();
  await rm(outDir, { recursive: true, force: true });
}
process.exit(0);
