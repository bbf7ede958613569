// Builds the flatten benchmark page, serves it on 127.0.0.1 and runs it in Chromium
// (playwright-core) and in WebKitGTK's MiniBrowser under a private Xvfb. Prints figures only.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const uiDir = resolve(process.cwd());
const require = createRequire(join(uiDir, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const { chromium } = require("playwright-core");

const RUNS = 7;
const CHROMIUM = process.env.SNAPVEIL_CHROMIUM ?? "/usr/bin/chromium";
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

const outDir = await mkdtemp(join(tmpdir(), "snapveil-bench-"));
await build({
  root: uiDir,
  configFile: false,
  logLevel: "error",
  build: { outDir, emptyOutDir: true, rollupOptions: { input: join(uiDir, "testing/pages/flatten_bench.html") } },
});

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
  const path = normalize(join(outDir, decodeURIComponent(url.pathname)));
  try {
    if (!path.startsWith(outDir) || !(await stat(path)).isFile()) throw new Error("not found");
    res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "application/octet-stream" }).end(await readFile(path));
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const pageUrl = `http://127.0.0.1:${server.address().port}/testing/pages/flatten_bench.html?runs=${RUNS}`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const report = (engine, result) => {
  if (result.error) console.log(`${engine}: flatten 3840x2160, 50 masks: failed (${result.error})`);
  else
    console.log(
      `${engine}: flatten+encode 3840x2160, 50 masks: median ${median(result.runs).toFixed(1)} ms ` +
        `(min ${Math.min(...result.runs).toFixed(1)}, max ${Math.max(...result.runs).toFixed(1)}, ${result.runs.length} runs, PNG ${(result.bytes / 1048576).toFixed(2)} MB)`,
    );
};

const browser = await chromium.launch({
  executablePath: CHROMIUM,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage();
  await page.goto(pageUrl);
  await page.waitForFunction(() => window.flattenBenchResult, null, { timeout: 300_000 });
  report("chromium", await page.evaluate(() => window.flattenBenchResult));
} finally {
  await browser.close();
}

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
  const mini = spawn(MINIBROWSER, [`${pageUrl}&report`], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  const timeout = new Promise((done) => setTimeout(() => done({ error: "no result within 300 s" }), 300_000));
  try {
    report("webkitgtk", await Promise.race([result, timeout]));
  } finally {
    mini.kill();
    xvfb.kill();
  }
}

try {
  await run_webkitgtk();
} finally {
  server.close();
  await rm(outDir, { recursive: true, force: true });
}
process.exit(0);
