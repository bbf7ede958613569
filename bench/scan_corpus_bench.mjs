// Detection corpus benchmark: renders the generated screenshots (scan_corpus.mjs), then
// reads each with the page's OCR pipeline, text rules and auto-redaction in Chromium, once
// with the source read at its own size ("before") and once with the page's own choice
// ("after"), and scores planted secrets flagged (a finding covering at least half of the
// secret), secrets masked by auto-redaction and findings on screenshots without secrets.
// Mode "native" runs the same page pipeline with every pass read by the desktop program's
// native reader (bench/read_text.cpp, the program's own recognition code; BENCH_READ_SCALE
// forces its enlargement). Debian's tesseract reads the same files with the fast and the
// best_int English models, at the source size and enlarged twice (Lanczos), for the
// exact-read rate of the secrets (BENCH_TESSERACT_CLI=0 leaves them out). BENCH_SEED picks
// the corpus; BENCH_DUMP keeps the screenshots, the manifest and each mode's findings and
// recognised lines in that folder. Prints figures only.
import { execFile } from "node:child_process";
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { cpus, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { gunzipSync } from "node:zlib";
import { corpus_plan, render_corpus } from "./scan_corpus.mjs";
import { bench_result, serve_bench, with_chromium } from "./page_bench_host.mjs";

const run = promisify(execFile);
const uiDir = resolve(process.cwd());
const require = createRequire(join(uiDir, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const MODES = (process.env.BENCH_SCALES ?? "1,auto,native").split(",");
const READ_TEXT = resolve(uiDir, "..", process.env.BUILD_DIR ?? "build", "snapveil_read_text");
const PARALLEL = Math.max(1, Math.min(3, cpus().length - 1));
const SEED = Number(process.env.BENCH_SEED ?? 16);
const DUMP = process.env.BENCH_DUMP ? resolve(process.env.BENCH_DUMP) : undefined;

const work = await mkdtemp(join(tmpdir(), "snapveil-corpus-bench-"));
const site = join(work, "site");
const fixtures = join(work, "fixtures");
await mkdir(fixtures, { recursive: true });
await build({
  root: uiDir,
  configFile: join(uiDir, "vite.config.ts"),
  logLevel: "error",
  build: {
    outDir: site,
    emptyOutDir: true,
    rollupOptions: { input: { corpus: join(uiDir, "detection/testing/scan_corpus.html") } },
  },
});
let readCount = 0;
/** One pass of the page's pipeline read by the program's native reader. */
async function native_read(_, body) {
  const file = join(work, `pass-${(readCount += 1)}.pgm`);
  await writeFile(file, body);
  const scale = process.env.BENCH_READ_SCALE ? ["--scale", process.env.BENCH_READ_SCALE] : [];
  try {
    const { stdout } = await run(READ_TEXT, [...scale, file], { env: { ...process.env, OMP_THREAD_LIMIT: "1" }, maxBuffer: 1 << 26 });
    return JSON.parse(stdout);
  } finally {
    await rm(file, { force: true });
  }
}
const server = await serve_bench((pathname) => (pathname.startsWith("/fixtures/") ? work : site), { "/native-read": native_read });

function covered(secret, box) {
  const w = Math.min(secret.x + secret.width, box.x + box.width) - Math.max(secret.x, box.x);
  const h = Math.min(secret.y + secret.height, box.y + box.height) - Math.max(secret.y, box.y);
  return w > 0 && h > 0 && (w * h) / (secret.width * secret.height) >= 0.5;
}

function score(manifest, results) {
  const total = { secrets: 0, flagged: 0, masked: 0, cleanFindings: 0, cleanMasks: 0, strayFindings: 0, ocrMs: 0, byLayout: {}, cleanCategories: {} };
  for (const shot of manifest) {
    const result = results[shot.file];
    total.ocrMs += result.ocrMs;
    if (shot.secrets.length === 0 && shot.name.startsWith("clean-")) {
      total.cleanFindings += result.findings.length;
      total.cleanMasks += result.masks.length;
      for (const finding of result.findings) {
        const key = finding.categories.join("+");
        total.cleanCategories[key] = (total.cleanCategories[key] ?? 0) + 1;
      }
      continue;
    }
    const layout = (total.byLayout[shot.layout] ??= { secrets: 0, flagged: 0 });
    for (const secret of shot.secrets) {
      total.secrets += 1;
      layout.secrets += 1;
      if (result.findings.some((finding) => covered(secret.box, finding.box))) {
        total.flagged += 1;
        layout.flagged += 1;
      }
      if (result.masks.some((mask) => covered(secret.box, mask))) total.masked += 1;
    }
    total.strayFindings += result.findings.filter((finding) => !shot.secrets.some((secret) => covered(secret.box, finding.box))).length;
  }
  return total;
}

const pct = (part, whole) => `${((100 * part) / Math.max(1, whole)).toFixed(1)} %`;

async function pool(items, work_on) {
  const queue = [...items];
  await Promise.all(Array.from({ length: PARALLEL }, async () => {
    while (queue.length) await work_on(queue.shift());
  }));
}

/** Debian's tesseract on every screenshot: exact reads of the planted values and the time. */
async function native_reads(manifest, tessdata, enlarge) {
  let read = 0;
  let secrets = 0;
  let ms = 0;
  await pool(manifest, async (shot) => {
    let input = join(fixtures, shot.file);
    if (enlarge) {
      const bigger = join(work, `big-${shot.file}`);
      await run("convert", [input, "-filter", "Lanczos", "-resize", "200%", bigger]);
      input = bigger;
    }
    const start = performance.now();
    const { stdout } = await run("tesseract", [input, "-", "--tessdata-dir", tessdata, "-l", "eng"], {
      env: { ...process.env, OMP_THREAD_LIMIT: "1" },
      maxBuffer: 1 << 24,
    });
    ms += performance.now() - start;
    for (const secret of shot.secrets) {
      secrets += 1;
      if (stdout.includes(secret.text)) read += 1;
    }
  });
  return { read, secrets, ms };
}

try {
  const manifest = await with_chromium(uiDir, async (page) => {
    const shots = await render_corpus(page.context().browser(), fixtures, corpus_plan(SEED));
    const results = {};
    for (const mode of MODES) {
      const images = shots.map((shot) => shot.file).join(",");
      const result = await bench_result(page, `${server.origin}/detection/testing/scan_corpus.html?scale=${mode}&images=${images}`, "scanCorpusResult", 3_600_000);
      if (result.error) throw new Error(`corpus page failed: ${result.error}`);
      results[mode] = result;
    }
    return { shots, results };
  });
  const { shots, results } = manifest;
  if (DUMP) {
    await mkdir(DUMP, { recursive: true });
    await cp(fixtures, DUMP, { recursive: true });
    await writeFile(join(DUMP, "manifest.json"), JSON.stringify(shots, null, 1));
    for (const mode of MODES) await writeFile(join(DUMP, `results-${mode}.json`), JSON.stringify(results[mode], null, 1));
  }
  const withSecrets = shots.filter((shot) => !shot.name.startsWith("clean-"));
  console.log(
    `corpus: ${shots.length} screenshots (${withSecrets.length} with ${withSecrets.reduce((n, s) => n + s.secrets.length, 0)} planted secrets, ` +
      `${shots.length - withSecrets.length} without), seed ${SEED}`,
  );
  for (const mode of MODES) {
    const t = score(shots, results[mode]);
    const label =
      mode === "1"
        ? "before (source size)"
        : mode === "auto"
          ? "page engine (page's choice)"
          : mode === "native"
            ? `native reader (the program's, scale ${process.env.BENCH_READ_SCALE ?? "its own"})`
            : `source enlarged ${mode}x`;
    console.log(
      `chromium ${label}: flagged ${t.flagged}/${t.secrets} (${pct(t.flagged, t.secrets)}), masked by auto-redaction ${t.masked} ` +
        `(${pct(t.masked, t.secrets)}), findings on secret-free screenshots ${t.cleanFindings} (masks ${t.cleanMasks}), ` +
        `findings off the secrets elsewhere ${t.strayFindings}, OCR ${(t.ocrMs / 1000).toFixed(1)} s in all, ` +
        `${(t.flagged / (t.ocrMs / 1000)).toFixed(2)} secrets flagged per OCR second`,
    );
    const layouts = Object.entries(t.byLayout).map(([name, n]) => `${name} ${n.flagged}/${n.secrets}`);
    const categories = Object.entries(t.cleanCategories).map(([name, n]) => `${name} ${n}`);
    console.log(`  flagged by layout: ${layouts.join(", ")}; secret-free findings by category: ${categories.join(", ") || "none"}`);
  }

  const bestInt = join(work, "best_int");
  await mkdir(bestInt);
  await writeFile(
    join(bestInt, "eng.traineddata"),
    gunzipSync(await readFile(require.resolve("@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz"))),
  );
  const models = [
    ["fast (Debian)", "/usr/share/tesseract-ocr/5/tessdata"],
    ["best_int (page)", bestInt],
  ];
  for (const [model, tessdata] of process.env.BENCH_TESSERACT_CLI === "0" ? [] : models) {
    for (const enlarge of [false, true]) {
      const n = await native_reads(shots, tessdata, enlarge);
      console.log(
        `native tesseract ${model}${enlarge ? ", 2x Lanczos" : ", source size"}: values read exactly ${n.read}/${n.secrets} ` +
          `(${pct(n.read, n.secrets)}), ${(n.ms / 1000).toFixed(1)} s of OCR in all`,
      );
    }
  }
} finally {
  server.close();
  await rm(work, { recursive: true, force: true });
}
process.exit(0);
