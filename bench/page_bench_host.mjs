// What the page benchmarks share: a loopback server for the built bench pages that also
// takes the page's POSTed result, Debian's Chromium through playwright-core, and WebKitGTK's
// MiniBrowser under a private Xvfb.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";

const CHROMIUM = process.env.SNAPVEIL_CHROMIUM ?? "/usr/bin/chromium";
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/**
 * Serves files below the folder `root_for(pathname)` names; a POST to /result hands its JSON
 * to `next_result`; a request to a path in `routes` answers the JSON its handler gives for the
 * address's query.
 */
export async function serve_bench(root_for, routes = {}) {
  let deliver = () => {};
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    if (Object.hasOwn(routes, url.pathname)) {
      const chunks = [];
      for await (const chunk of req) chunks.push(chunk);
      const answer = await routes[url.pathname](url.searchParams, Buffer.concat(chunks));
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(answer));
      return;
    }
    if (req.method === "POST" && url.pathname === "/result") {
      let body = "";
      for await (const chunk of req) body += chunk;
      res.writeHead(204).end();
      deliver(JSON.parse(body));
      return;
    }
    const root = root_for(url.pathname);
    const path = normalize(join(root, decodeURIComponent(url.pathname)));
    try {
      if (!path.startsWith(root) || !(await stat(path)).isFile()) throw new Error("not found");
      res.writeHead(200, { "Content-Type": TYPES[extname(path)] ?? "application/octet-stream" }).end(await readFile(path));
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    next_result: () => new Promise((done) => (deliver = done)),
    close: () => server.close(),
  };
}

/** Runs `use` with a page of a fresh headless Chromium and answers what it answers. */
export async function with_chromium(ui_dir, use) {
  const { chromium } = createRequire(join(ui_dir, "package.json"))("playwright-core");
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  try {
    return await use(await browser.newPage());
  } finally {
    await browser.close();
  }
}

/** Opens `url` in `page`, waits until the page has set `window[global_name]` and answers it. */
export async function bench_result(page, url, global_name, timeout_ms) {
  await page.goto(url);
  await page.waitForFunction((name) => window[name], global_name, { timeout: timeout_ms });
  return page.evaluate((name) => window[name], global_name);
}

/** Opens `url` (which POSTs its result) in MiniBrowser under a private Xvfb; answers the result, an `{ error }`, or null when WebKitGTK is not installed. */
export async function run_in_minibrowser(bench, url, timeout_ms) {
  if (!existsSync(MINIBROWSER) || !existsSync("/usr/bin/Xvfb")) return null;
  const xvfb = spawn("/usr/bin/Xvfb", ["-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const display = await new Promise((done, fail) => {
    xvfb.stdout.once("data", (data) => done(`:${String(data).trim()}`));
    xvfb.once("exit", () => fail(new Error("Xvfb ended")));
  });
  const result = bench.next_result();
  const mini = spawn(MINIBROWSER, [url], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  let timer;
  const timeout = new Promise(
    (done) => (timer = setTimeout(() => done({ error: `no result within ${timeout_ms / 1000} s` }), timeout_ms)),
  );
  try {
    return await Promise.race([result, timeout]);
  } finally {
    clearTimeout(timer);
    mini.kill();
    xvfb.kill();
  }
}
