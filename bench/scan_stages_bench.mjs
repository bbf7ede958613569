// Builds the scan benchmark page with the packaged engines, makes the fixture screenshots
// in Chromium (credential text, a QR code from qrencode, the astronaut photo), then times
// each stage in Chromium (playwright-core) and in WebKitGTK's MiniBrowser under a private
// Xvfb. Debian's tesseract reads the same file with the page's own language data (the
// packaged best_int model) between the page's runs, at the page's request. Prints figures only.
import { execFile, execFileSync } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { gunzipSync } from "node:zlib";
import { bench_result, median, run_in_minibrowser, serve_bench, with_chromium } from "./page_bench_host.mjs";

const uiDir = resolve(process.cwd());
const require = createRequire(join(uiDir, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);

const RUNS = Number(process.env.BENCH_RUNS ?? "3");
const ASTRONAUT = resolve(uiDir, "../tests/fixtures/packaged/astronaut.png");
const SIZES = [
  [1280, 720],
  [1920, 1080],
];
const LINES = [
  "$ cat .env.production",
  "DATABASE_URL=postgres://deploy:Tr0ub4dor-3@db.internal:5432/orders",
  "STRIPE_SECRET_KEY=sk_live_51HfakeKeyForBenchOnly0000000000",
  "AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE",
  "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
  "REDIS_URL=redis://:hunter2@10.0.3.17:6379/0",
  "SUPPORT_EMAIL=ops-team@example.com",
  "password: correct-horse-battery-staple",
  "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.sig",
  "$ npm run deploy -- --region eu-west-1",
  "Deployment finished in 42 seconds.",
];

const work = await mkdtemp(join(tmpdir(), "snapveil-scan-bench-"));
const outDir = join(work, "site");
const fixtures = join(work, "fixtures");
await build({
  root: uiDir,
  configFile: join(uiDir, "vite.config.ts"),
  logLevel: "error",
  build: {
    outDir,
    emptyOutDir: true,
    rollupOptions: {
      input: {
        harness: join(uiDir, "detection/testing/engine_harness.html"),
        bench: join(uiDir, "detection/testing/scan_bench.html"),
      },
    },
  },
});
await mkdir(fixtures, { recursive: true });

// The page's own language data for the native reference.
const tessdata = join(work, "tessdata");
await mkdir(tessdata);
await writeFile(
  join(tessdata, "eng.traineddata"),
  gunzipSync(await readFile(require.resolve("@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz"))),
);
const run = promisify(execFile);
async function native_ocr(params) {
  const start = performance.now();
  // One thread, as the page engine has: OpenMP spinning on a busy machine distorts the figure.
  await run("tesseract", [join(fixtures, params.get("image")), "-", "--tessdata-dir", tessdata, "-l", "eng"], {
    env: { ...process.env, OMP_THREAD_LIMIT: "1" },
  });
  return { ms: performance.now() - start };
}

const bench = await serve_bench((pathname) => (pathname.startsWith("/fixtures/") ? work : outDir), { "/native": native_ocr });
const origin = bench.origin;

const ms = (value) => `${value.toFixed(0)} ms`;

const names = [];
const benchUrl = () => `${origin}/detection/testing/scan_bench.html?runs=${RUNS}&images=${names.join(",")}`;
const chromiumResult = await with_chromium(uiDir, async (page) => {
  await page.goto(`${origin}/detection/testing/engine_harness.html`);
  await page.waitForFunction(() => "harness" in window);
  const qr = execFileSync("qrencode", ["-s", "6", "-m", "2", "-o", "-", "WIFI:S:office;T:WPA;P:sup3rs3cret;;"]).toString("base64");
  const photo = (await readFile(ASTRONAUT)).toString("base64");
  for (const [width, height] of SIZES) {
    const png = await page.evaluate(
      ([w, h, lines, qr, photo]) =>
        window.harness.compose(w, h, lines, [
          { png: qr, x: w - 260, y: 40 },
          { png: photo, x: w - 560, y: h - 540 },
        ]),
      [width, height, LINES, qr, photo],
    );
    const name = `${width}x${height}.png`;
    await writeFile(join(fixtures, name), Buffer.from(png, "base64"));
    names.push(name);
  }
  return bench_result(page, benchUrl(), "scanBenchResult", 900_000);
});

function report(engine, result) {
  if (result.error) {
    console.log(`${engine}: failed (${result.error})`);
    return;
  }
  for (const name of names) {
    const t = result.images[name];
    const ocr = median(t.ocr);
    const native = median(t.native);
    const whole = median(t.ocr.map((value, i) => value + t.codes[i] + t.faces[i]));
    console.log(
      `${engine} ${name}: OCR ${ms(ocr)}, QR/barcode ${ms(median(t.codes))}, faces ${ms(median(t.faces))}, whole scan ${ms(whole)} ` +
        `(medians of ${t.ocr.length}); native tesseract (same model, between the runs) ${ms(native)}; ` +
        `OCR ${(ocr / native).toFixed(2)}x native (goal: 1.5x), whole scan ${(whole / native).toFixed(2)}x native (goal: 2.5x)`,
    );
  }
}
report("chromium", chromiumResult);

try {
  const webkit = await run_in_minibrowser(bench, `${benchUrl()}&report`, 900_000);
  if (webkit) report("webkitgtk", webkit);
  else console.log("webkitgtk: not measured (MiniBrowser or Xvfb missing)");
} finally {
  bench.close();
  await rm(work, { recursive: true, force: true });
}
process.exit(0);
