// Times the text rules on a realistic 1080p OCR result and on lines of
// 100,000 characters. Prints medians; asserts nothing.
//
// usage: node bench/text_rules_bench.mjs   (from the repository root, after npm ci in ui/)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const root = resolve(import.meta.dirname, "..");
const require = createRequire(join(root, "ui", "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);

const out = mkdtempSync(join(tmpdir(), "snapveil-text-rules-bench-"));
try {
  await build({
    configFile: false,
    logLevel: "silent",
    root: join(root, "ui"),
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: false,
      lib: {
        entry: {
          rules: join(root, "ui/detection/rules/run_text_rules.ts"),
          workload: join(root, "ui/detection/testing/text_rules_workload.ts"),
        },
        formats: ["es"],
      },
    },
  });
  const { run_text_rules } = await import(pathToFileURL(join(out, "rules.js")).href);
  const { long_line_result, long_line_shapes, screenshot_1080p_result, LONG_LINE_INSIDE, LONG_LINE_AT_EDGE } = await import(pathToFileURL(join(out, "workload.js")).href);

  const RUNS = Number(process.env.BENCH_RUNS ?? 7);
  // Every run gets its own OCR result object, so the per-result memo never answers.
  const median_ms = (make_input, run) => {
    const times = [];
    for (let i = 0; i < RUNS; i += 1) {
      const input = make_input();
      const start = performance.now();
      run(input);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  };
  const row = (name, ms, findings) => console.log(`${name.padEnd(48)} ${ms.toFixed(1).padStart(9)} ms  ${String(findings).padStart(7)} findings`);

  console.log(`text rules, median of ${RUNS} runs`);
  const screenshot = screenshot_1080p_result();
  row("1080p screenshot (48 lines)", median_ms(() => structuredClone(screenshot), (r) => run_text_rules(r, 1920, 1080)), run_text_rules(screenshot, 1920, 1080).length);
  // 100,000-character lines: once inside a large image, once touching its right and bottom edges
  for (const [name, text] of long_line_shapes()) {
    for (const [where, size] of [["", LONG_LINE_INSIDE], [" (at the edge)", LONG_LINE_AT_EDGE]]) {
      const ms = median_ms(() => long_line_result(text), (r) => run_text_rules(r, size.width, size.height));
      row(`${name}${where}`, ms, run_text_rules(long_line_result(text), size.width, size.height).length);
    }
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
