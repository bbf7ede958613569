// Builds the scan benchmark page with the packaged engines, makes the fixture screenshots
// in Chromium (credential text, a QR code from qrencode, the astronaut photo), then times
// each stage in Chromium (playwright-core) and in WebKitGTK's MiniBrowser under a private
// Xvfb, and Debian's tesseract on the same files. Prints figures only.
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const uiDir = resolve(process.cwd());
const require = createRequire(join(uiDir, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const { chromium } = require("playwright-core");

const RUNS = Number(process.env.BENCH_RUNS ?? "3");
const CHROMIUM = process.env.SNAPVEIL_CHROMIUM ?? "/usr/bin/chromium";
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const ASTRONAUT = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
const SIZES = [
  [1280, 720],
  [1920, 1080],
];
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".png": "image/png",
};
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
execFileSync("mkdir", ["-p", fixtures]);

let deliver = () => {};
const server = createServer(async (req, res) => {
  const url = new URL(req.url ?? "/", "http://127.0.0.1");
  if (req.method === "POST" && url.pathname === "/result") {
    let body = "";
    for await (const chunk of req) body += chunk;
    res.writeHead(204).end();
    deliver(JSON.parse(body));
    return;
  }
  const root = url.pathname.startsWith("/fixtures/") ? work : outDir;
  const path = normalize(join(root, decodeURIComponent(url.pathname)));
  try {
    if (!path.startsWith(root) || !(await stat(path)).isFile()) throw new Error("not found");
    res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "application/octet-stream" }).end(await readFile(path));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (value) => `${value.toFixed(0)} ms`;

const browser = await chromium.launch({
  executablePath: CHROMIUM,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const names = [];
const nativeOcr = {};
let chromiumResult;
try {
  const page = await browser.newPage();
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
  await page.goto(`${origin}/detection/testing/scan_bench.html?runs=${RUNS}&images=${names.join(",")}`);
  await page.waitForFunction(() => window.scanBenchResult, null, { timeout: 900_000 });
  chromiumResult = await page.evaluate(() => window.scanBenchResult);
} finally {
  await browser.close();
}

for (const name of names) {
  const times = [];
  for (let i = 0; i < RUNS; i += 1) {
    const start = performance.now();
    // One thread, as the page engine has: OpenMP spinning on a busy machine distorts the figure.
    execFileSync("tesseract", [join(fixtures, name), "-", "-l", "eng"], {
      stdio: ["ignore", "ignore", "ignore"],
      env: { ...process.env, OMP_THREAD_LIMIT: "1" },
    });
    times.push(performance.now() - start);
  }
  nativeOcr[name] = median(times);
}

function report(engine, result) {
  if (result.error) {
    console.log(`${engine}: failed (${result.error})`);
    return;
  }
  for (const name of names) {
    const t = result.images[name];
    const ocr = median(t.ocr);
    console.log(
      `${engine} ${name}: OCR ${ms(ocr)}, QR/barcode ${ms(median(t.codes))}, faces ${ms(median(t.faces))} ` +
        `(medians of ${t.ocr.length}); native tesseract ${ms(nativeOcr[name])}, OCR ratio ${(ocr / nativeOcr[name]).toFixed(2)}x (goal: within 2x)`,
    );
  }
}
report("chromium", chromiumResult);

async function run_webkitgtk() {
  if (!existsSync(MINIBROWSER) || !existsSync("/usr/bin/Xvfb")) {
    console.log("webkitgtk: not measured (MiniBrowser or Xvfb missing)");
    return;
  }
  const xvfb = spawn("/usr/bin/Xvfb", ["-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const display = await new Promise((done, fail) => {
    xvfb.stdout.once("data", (data) => done(`:${String(data).trim()}`));
    xvfb.once("exit", () => fail(new Error("Xvfb ended")));
  });
  const result = new Promise((done) => (deliver = done));
  const mini = spawn(MINIBROWSER, [`${origin}/detection/testing/scan_bench.html?runs=${RUNS}&images=${names.join(",")}&report`], {
    env: { ...process.env, DISPLAY: display },
    stdio: "ignore",
  });
  let timer;
  const timeout = new Promise((done) => (timer = setTimeout(() => done({ error: "no result within 900 s" }), 900_000)));
  try {
    report("webkitgtk", await Promise.race([result, timeout]));
  } finally {
    clearTimeout(timer);
    mini.kill();
    xvfb.kill();
  }
}

try {
  await run_webkitgtk();
} finally {
  server.close();
  await rm(work, { recursive: true, force: true });
}
process.exit(0);
