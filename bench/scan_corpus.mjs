// A generated corpus of realistic screenshots for the detection benchmark: terminals,
// editors, browser settings pages, chat and logs, rendered by Chromium from HTML with small
// fonts, low-contrast themes, 2x device scale and text clipped at the edges. Each planted
// secret is a `<span data-secret>`; its box is read from the rendered page (in screenshot
// pixels, clipped to the visible area). Same seed, same corpus.

/** Small deterministic generator (mulberry32). */
function random_source(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  const chars = (alphabet, n) => Array.from({ length: n }, () => alphabet[int(alphabet.length)]).join("");
  return { next, int, pick, chars };
}

const UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const LOWER = "abcdefghijklmnopqrstuvwxyz";
const DIGITS = "0123456789";
const ALNUM = UPPER + LOWER + DIGITS;
const B64 = ALNUM + "+/";
const HEX = "0123456789abcdef";

const USERS = ["deploy", "svc_orders", "app", "admin", "reporting", "ci"];
const HOSTS = ["db.internal", "pg-main.prod.lan", "10.20.3.14", "orders-db.corp.net", "cache01.int"];
const WORDS = ["orange", "falcon", "river", "quartz", "maple", "tundra", "copper", "violet", "ember", "harbor"];

/** Secret kinds: a label for the line and the value that must be masked. */
const SECRET_KINDS = [
  (r) => ({ env: "AWS_ACCESS_KEY_ID", label: "Access key ID", value: "AKIA" + r.chars(UPPER + DIGITS, 16) }),
  (r) => ({ env: "AWS_SECRET_ACCESS_KEY", label: "Secret access key", value: r.chars(B64, 40) }),
  (r) => ({ env: "GITHUB_TOKEN", label: "Personal access token", value: "ghp_" + r.chars(ALNUM, 36) }),
  (r) => ({ env: "OPENAI_API_KEY", label: "API key", value: "sk-proj-" + r.chars(ALNUM + "_-", 40) }),
  (r) => ({ env: "STRIPE_SECRET_KEY", label: "Secret key", value: "sk_live_" + r.chars(ALNUM, 30) }),
  (r) => ({ env: "SLACK_BOT_TOKEN", label: "Bot token", value: `xoxb-${r.chars(DIGITS, 12)}-${r.chars(DIGITS, 12)}-${r.chars(ALNUM, 24)}` }),
  (r) => ({ env: "GOOGLE_API_KEY", label: "API key", value: "AIza" + r.chars(ALNUM + "_-", 35) }),
  (r) => ({
    env: "DATABASE_URL",
    label: "Connection string",
    value: `postgres://${r.pick(USERS)}:${r.chars(ALNUM, 14)}@${r.pick(HOSTS)}:5432/${r.pick(WORDS)}`,
  }),
  (r) => ({ env: "DB_PASSWORD", label: "Password", value: `${r.pick(WORDS)}-${r.pick(WORDS)}-${r.chars(DIGITS, 4)}`, password: true }),
  (r) => ({
    env: "API_TOKEN",
    label: "Token",
    value: `eyJhbGciOiJIUzI1NiJ9.eyJ${r.chars(ALNUM, 30)}.${r.chars(ALNUM + "_-", 43)}`,
  }),
  (r) => ({ env: "CLIENT_SECRET", label: "Client secret", value: r.chars(HEX, 32) }),
];

/** Harmless values in the same places, for the screenshots without secrets. */
const CLEAN_KINDS = [
  (r) => ({ env: "NODE_ENV", label: "Environment", value: "production" }),
  (r) => ({ env: "LOG_LEVEL", label: "Log level", value: r.pick(["info", "debug", "warn"]) }),
  (r) => ({ env: "APP_VERSION", label: "Version", value: `${r.int(9)}.${r.int(20)}.${r.int(30)}` }),
  (r) => ({ env: "REGION", label: "Region", value: r.pick(["eu-west-1", "us-east-2", "ap-south-1"]) }),
  (r) => ({ env: "MAX_WORKERS", label: "Workers", value: String(2 + r.int(30)) }),
  (r) => ({ env: "FEATURE_FLAGS", label: "Features", value: `${r.pick(WORDS)},${r.pick(WORDS)}` }),
  (r) => ({ env: "TIMEZONE", label: "Time zone", value: "Europe/Berlin" }),
];

const esc = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const secret = (value) => `<span data-secret>${esc(value)}</span>`;

const THEMES = {
  dark: { bg: "#1e1f22", fg: "#d4d4d4", dim: "#8b8f96", accent: "#6cb6ff" },
  light: { bg: "#ffffff", fg: "#1f2328", dim: "#6e7781", accent: "#0969da" },
  low: { bg: "#2b2d31", fg: "#7d828a", dim: "#5b5f66", accent: "#6f8fb0" },
  pale: { bg: "#f6f7f9", fg: "#9aa0a8", dim: "#b7bcc3", accent: "#8fb0d8" },
};

const NOISE = [
  "total 48",
  "drwxr-xr-x  5 dev dev 4096 Mar  3 09:12 src",
  "-rw-r--r--  1 dev dev  812 Mar  3 09:10 package.json",
  "On branch main, your branch is up to date with 'origin/main'.",
  "Compiled 214 modules in 3.2 s",
  "Listening on http://localhost:3000",
  "3 files changed, 41 insertions(+), 9 deletions(-)",
  "Connection pool ready (max 20)",
];

function lines_of(r, kinds, count) {
  return Array.from({ length: count }, () => r.pick(kinds)(r));
}

function terminal(r, theme, font, items) {
  const rows = [`<div><span style="color:${theme.accent}">dev@build-07</span>:~/shop$ cat .env.production</div>`];
  for (const item of items) {
    rows.push(`<div>${item.env}=${item.secret ? secret(item.value) : esc(item.value)}</div>`);
    if (r.next() < 0.4) rows.push(`<div style="color:${theme.dim}">${esc(r.pick(NOISE))}</div>`);
  }
  rows.push(`<div><span style="color:${theme.accent}">dev@build-07</span>:~/shop$ npm run deploy</div>`);
  for (let i = 0; i < 4; i += 1) rows.push(`<div style="color:${theme.dim}">${esc(r.pick(NOISE))}</div>`);
  return `<div style="font:${font}px 'DejaVu Sans Mono',monospace;line-height:1.35;padding:8px 12px;white-space:pre">${rows.join("")}</div>`;
}

function editor(r, theme, font, items) {
  const code = [
    `<span style="color:${theme.accent}">import</span> os`,
    "",
    `<span style="color:${theme.accent}">class</span> Settings:`,
  ];
  for (const item of items) {
    const value = item.secret ? secret(item.value) : esc(item.value);
    code.push(`    ${item.env.toLowerCase()} = <span style="color:#ce9178">"</span>${value}<span style="color:#ce9178">"</span>`);
    if (r.next() < 0.3) code.push(`    <span style="color:${theme.dim}"># ${esc(r.pick(NOISE))}</span>`);
  }
  code.push("", `<span style="color:${theme.accent}">def</span> load():`, "    return Settings()");
  const rows = code
    .map((line, i) => `<div><span style="color:${theme.dim};display:inline-block;width:3em;text-align:right;margin-right:1.5em">${i + 1}</span>${line}</div>`)
    .join("");
  const tabs = `<div style="display:flex;gap:18px;padding:6px 12px;background:rgba(127,127,127,.12);font:${font}px 'DejaVu Sans',sans-serif"><span>settings.py</span><span style="color:${theme.dim}">README.md</span><span style="color:${theme.dim}">deploy.yml</span></div>`;
  const sidebar = `<div style="width:190px;padding:10px;font:${font}px 'DejaVu Sans',sans-serif;color:${theme.dim};line-height:1.8">EXPLORER<br>▾ shop<br>&nbsp;&nbsp;app.py<br>&nbsp;&nbsp;settings.py<br>&nbsp;&nbsp;models.py<br>&nbsp;&nbsp;tests/</div>`;
  return `<div style="display:flex">${sidebar}<div style="flex:1">${tabs}<div style="font:${font}px 'DejaVu Sans Mono',monospace;line-height:1.45;padding:8px 0;white-space:pre">${rows}</div></div></div>`;
}

function settings_page(r, theme, font, items) {
  const fields = items
    .map(
      (item) => `<div style="margin:14px 0">
        <div style="font-weight:600;margin-bottom:4px">${esc(item.label)}</div>
        <div style="border:1px solid ${theme.dim};border-radius:4px;padding:6px 8px;font-family:'DejaVu Sans Mono',monospace;display:inline-block;min-width:420px">${item.secret ? secret(item.value) : esc(item.value)}</div>
        <div style="color:${theme.dim};font-size:${font - 1}px;margin-top:3px">Used by the ${r.pick(WORDS)} service. Rotate it every 90 days.</div>
      </div>`,
    )
    .join("");
  const nav = ["General", "Members", "Billing", "API keys", "Webhooks", "Security"]
    .map((name) => `<div style="padding:6px 0">${name}</div>`)
    .join("");
  const bar = `<div style="padding:8px 14px;border-bottom:1px solid ${theme.dim};color:${theme.dim}">https://console.${r.pick(WORDS)}.io/settings/api</div>`;
  return `${bar}<div style="display:flex;font:${font}px 'DejaVu Sans',sans-serif"><div style="width:170px;padding:16px;color:${theme.dim}">${nav}</div><div style="padding:16px"><h2 style="font-size:${font + 6}px;margin:0 0 8px">API access</h2>${fields}</div></div>`;
}

function chat(r, theme, font, items) {
  const people = ["Maya", "Jonas", "Priya", "Tom"];
  const bubbles = [];
  for (const item of items) {
    bubbles.push(`<div style="margin:10px 0"><b>${r.pick(people)}</b> <span style="color:${theme.dim}">${10 + r.int(12)}:${10 + r.int(49)}</span><br>can you check the ${r.pick(WORDS)} deploy? it fails on auth</div>`);
    const value = item.secret ? secret(item.value) : esc(item.value);
    bubbles.push(`<div style="margin:10px 0"><b>${r.pick(people)}</b> <span style="color:${theme.dim}">${10 + r.int(12)}:${10 + r.int(49)}</span><br>here is the ${esc(item.label.toLowerCase())}: ${value}</div>`);
  }
  const channels = ["# general", "# deploys", "# random", "# support"].map((c) => `<div style="padding:4px 0">${c}</div>`).join("");
  return `<div style="display:flex;font:${font}px 'DejaVu Sans',sans-serif;line-height:1.4"><div style="width:180px;padding:14px;color:${theme.dim}">${channels}</div><div style="padding:10px 16px">${bubbles.join("")}</div></div>`;
}

function logs(r, theme, font, items) {
  const rows = [];
  let second = 0;
  const stamp = () => `2024-03-0${1 + r.int(8)}T09:${String(10 + r.int(49))}:${String((second = (second + 7) % 60)).padStart(2, "0")}Z`;
  for (const item of items) {
    for (let i = 0; i < 1 + r.int(3); i += 1) rows.push(`<div><span style="color:${theme.dim}">${stamp()}</span> INFO  ${esc(r.pick(NOISE))}</div>`);
    let text;
    if (!item.secret) text = `config ${item.env.toLowerCase()}=${esc(item.value)}`;
    else if (item.env === "API_TOKEN") text = `request headers: Authorization: Bearer ${secret(item.value)}`;
    else if (item.env === "DATABASE_URL") text = `connecting to ${secret(item.value)}`;
    else if (item.password) text = `retrying login with password=${secret(item.value)}`;
    else text = `loaded ${item.env}=${secret(item.value)}`;
    rows.push(`<div><span style="color:${theme.dim}">${stamp()}</span> ${r.next() < 0.5 ? "DEBUG" : "WARN "} ${text}</div>`);
  }
  return `<div style="font:${font}px 'DejaVu Sans Mono',monospace;line-height:1.3;padding:6px 10px;white-space:pre">${rows.join("")}</div>`;
}

const LAYOUTS = { terminal, editor, settings: settings_page, chat, logs };
const SIZES = [
  [1280, 720],
  [1440, 900],
  [1920, 1080],
];

/** The screenshot plans: every layout in 9 variants with secrets, plus 10 without. */
export function corpus_plan(seed = 16) {
  const r = random_source(seed);
  const plans = [];
  const themes = Object.keys(THEMES);
  for (const layout of Object.keys(LAYOUTS)) {
    for (let variant = 0; variant < 9; variant += 1) {
      plans.push({
        name: `${layout}-${variant}`,
        layout,
        theme: themes[variant % themes.length],
        font: 11 + (variant % 4),
        scale: variant % 5 === 3 ? 2 : 1,
        clipped: variant % 3 === 2,
        size: SIZES[variant % SIZES.length],
        secrets: true,
      });
    }
  }
  for (let variant = 0; variant < 10; variant += 1) {
    const layout = Object.keys(LAYOUTS)[variant % 5];
    plans.push({
      name: `clean-${layout}-${variant}`,
      layout,
      theme: themes[(variant + 1) % themes.length],
      font: 11 + (variant % 4),
      scale: variant === 4 ? 2 : 1,
      clipped: false,
      size: SIZES[variant % SIZES.length],
      secrets: false,
    });
  }
  return plans.map((plan, index) => ({ ...plan, rng: random_source(seed * 1000 + index) }));
}

function page_html(plan) {
  const r = plan.rng;
  const theme = THEMES[plan.theme];
  const count = 4 + r.int(4);
  const items = plan.secrets
    ? Array.from({ length: count }, () => (r.next() < 0.65 ? { ...r.pick(SECRET_KINDS)(r), secret: true } : r.pick(CLEAN_KINDS)(r)))
    : lines_of(r, CLEAN_KINDS, count);
  const body = LAYOUTS[plan.layout](r, theme, plan.font, items);
  // A clipped screenshot starts a little outside the window's content on the left.
  const shift = plan.clipped ? `margin-left:-${40 + r.int(60)}px;` : "";
  return `<!doctype html><html><body style="margin:0;background:${theme.bg};color:${theme.fg};overflow:hidden"><div style="${shift}">${body}</div></body></html>`;
}

/**
 * Renders every planned screenshot with `browser` (playwright-core) into `folder`; answers
 * the manifest: name, file, size and the planted secrets' boxes in screenshot pixels.
 */
export async function render_corpus(browser, folder, plans = corpus_plan()) {
  const manifest = [];
  const pages = new Map();
  for (const plan of plans) {
    const [width, height] = plan.size;
    if (!pages.has(plan.scale)) {
      const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: plan.scale });
      pages.set(plan.scale, await context.newPage());
    }
    const page = pages.get(plan.scale);
    await page.setViewportSize({ width, height });
    await page.setContent(page_html(plan));
    const secrets = await page.evaluate(
      ({ width, height, scale }) =>
        [...document.querySelectorAll("[data-secret]")].flatMap((element) => {
          const box = element.getBoundingClientRect();
          const left = Math.max(0, box.left);
          const right = Math.min(width, box.right);
          const top = Math.max(0, box.top);
          const bottom = Math.min(height, box.bottom);
          // Mostly hidden values are not counted: nobody can read them either.
          if (right - left < 0.6 * box.width || bottom - top < 0.8 * box.height) return [];
          return [
            {
              text: element.textContent,
              box: { x: left * scale, y: top * scale, width: (right - left) * scale, height: (bottom - top) * scale },
            },
          ];
        }),
      { width, height, scale: plan.scale },
    );
    const file = `${plan.name}.png`;
    await page.screenshot({ path: `${folder}/${file}` });
    manifest.push({ name: plan.name, file, layout: plan.layout, width: width * plan.scale, height: height * plan.scale, secrets });
  }
  for (const page of pages.values()) await page.context().close();
  return manifest;
}
