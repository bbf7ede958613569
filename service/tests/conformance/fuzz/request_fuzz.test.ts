// Mutated requests over raw loopback sockets: broken request lines and headers, bad chunked
// framing, truncated bodies, and mutated JSON bodies for every function and operation. The
// service answers every client fault without a 5xx, keeps serving normal requests, and
// writes no token into its output. The cases come from a fixed seed, so a failure repeats.
import { connect } from "node:net";
import { beforeAll, expect, it } from "vitest";
import { account_service_for_file } from "../support/account_service.ts";
import { call_function, ready_account, sign_in, type SignedIn } from "../support/page_client.ts";
import { seeded_random } from "../../../../ui/testing/seeded_random.ts";

const SEED = Number(process.env.FUZZ_SEED ?? 20261213);
const RAW_CASES = 1500;
const BODY_CASES = 1800;
const IN_FLIGHT = 8;

const service = account_service_for_file();
let port: number;
let user: SignedIn;
let admin: SignedIn;
let userToken: string;
let adminToken: string;

beforeAll(async () => {
  port = Number(new URL(service.url).port);
  user = await ready_account(service);
  admin = await sign_in(service, service.admin.email, service.admin.password);
  userToken = (await user.client.auth.getSession()).data.session!.access_token;
  adminToken = (await admin.client.auth.getSession()).data.session!.access_token;
});

const random = seeded_random(SEED);
const below = (n: number) => Math.floor(random() * n);
const pick = <T>(items: readonly T[]): T => items[below(items.length)];

interface Exchange {
  statuses: number[];
  raw: string;
}

/**
 * Sends the bytes and reads until the service closes the connection. The client half-closes
 * after them, so that the service meets the end of a request cut short; a whole request that
 * asks the service to close (`closing`) is sent without it: the service takes a client's end
 * before its request's turn as the client gone, and answers nobody.
 */
function exchange(bytes: Buffer, closing = false): Promise<Exchange> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    const socket = connect({ host: "127.0.0.1", port });
    const done = () => {
      const raw = Buffer.concat(chunks).toString("latin1");
      const statuses = [...raw.matchAll(/(?:^|\r\n)HTTP\/1\.[01] (\d{3}) /g)].map((m) => Number(m[1]));
      resolve({ statuses, raw });
    };
    // A bound for a hung connection, not a speed target: longer than the service's limit.
    socket.setTimeout(120_000, () => {
      socket.destroy();
      reject(new Error("the service neither answered nor closed the connection"));
    });
    socket.on("data", (chunk) => chunks.push(chunk));
    // The service may close while a refused request is still being written.
    socket.on("error", () => undefined);
    socket.on("close", done);
    if (closing) socket.write(bytes);
    else socket.end(bytes);
  });
}

// ---- well-formed requests the mutations start from ----------------------------------------

interface Template {
  method: string;
  target: string;
  headers: [string, string][];
  body: unknown;
}

const sqlText = ["' OR '1'='1", "'); DROP TABLE accounts;--", '" OR ""="', "%_\\", "1; SELECT pg_sleep(10)", "$1", "?"];
const oddValues: unknown[] = [
  null,
  true,
  false,
  0,
  -1,
  1.5,
  1e308,
  -1e308,
  2 ** 64,
  2 ** 53,
  "",
  " ",
  "x".repeat(5000),
  "😀",
  "\u0000",
  "\ud7ff\ue000",
  [],
  {},
  [1, [2, [3]]],
  { $ne: null },
  { operation: "list" },
  ...sqlText,
];

function function_bodies(): [string, string, Record<string, unknown>][] {
  const victim = "00000000-0000-4000-8000-000000000001";
  return [
    [
      "account-action",
      userToken,
      {
        operation: "change-temporary-password",
        currentPassword: "temporary password",
        newPassword: "new password 123",
      },
    ],
    ["account-action", userToken, { operation: "accept-terms", termsVersion: 1 }],
    ["client-config", userToken, {}],
    ["user-requests", userToken, { operation: "mark-announcement", announcementId: victim, dismiss: true }],
    [
      "user-requests",
      userToken,
      {
        operation: "submit-support",
        category: "bug",
        subject: "Subject",
        message: "A long enough message.",
        appVersion: "0.1.0",
      },
    ],
    ["user-requests", userToken, { operation: "submit-privacy-request", requestType: "export", notes: "notes" }],
    ["user-requests", userToken, { operation: "list-my-requests" }],
    ["admin-users", adminToken, { operation: "list" }],
    ["admin-users", adminToken, { operation: "create", username: "fuzzed", role: "user" }],
    ["admin-users", adminToken, { operation: "reset-password", userId: victim }],
    ["admin-users", adminToken, { operation: "set-status", userId: victim, status: "suspended", reason: "why" }],
    ["admin-platform", adminToken, { operation: "users.list" }],
    ["admin-platform", adminToken, { operation: "users.set-status", userId: victim, status: "closed" }],
    ["admin-platform", adminToken, { operation: "policies.update", policy: { maxFileSizeMb: 20 } }],
    ["admin-platform", adminToken, { operation: "announcements.upsert", announcement: { title: "t", body: "b" } }],
    ["admin-platform", userToken, { operation: "audit.list", limit: 10 }],
  ];
}

function templates(): Template[] {
  const common = (token: string): [string, string][] => [
    ["host", `127.0.0.1:${port}`],
    ["apikey", service.anonKey],
    ["authorization", `Bearer ${token}`],
    ["x-client-info", "supabase-js-node/2.109.0"],
    ["content-type", "application/json"],
  ];
  return [
    ...function_bodies().map(([name, token, body]) => ({
      method: "POST",
      target: `/functions/v1/${name}`,
      headers: common(token),
      body,
    })),
    {
      method: "GET",
      target: `/rest/v1/account_profiles?select=id,email,role&id=eq.${user.user.id}`,
      headers: [...common(userToken), ["accept", "application/vnd.pgrst.object+json"]],
      body: undefined,
    },
    { method: "GET", target: "/auth/v1/user", headers: common(userToken), body: undefined },
    {
      method: "POST",
      target: "/auth/v1/token?grant_type=refresh_token",
      headers: common(userToken),
      body: { refresh_token: "A".repeat(43) },
    },
    {
      method: "OPTIONS",
      target: "/functions/v1/client-config",
      headers: [
        ["origin", "snapveil://localhost"],
        ["access-control-request-method", "POST"],
      ],
      body: undefined,
    },
  ];
}

function serialize(
  t: Template,
  body: string | Buffer | undefined = t.body === undefined ? undefined : JSON.stringify(t.body),
): Buffer {
  const headers = [...t.headers];
  if (body !== undefined) headers.push(["content-length", String(Buffer.byteLength(body))]);
  const head = `${t.method} ${t.target} HTTP/1.1\r\n${headers.map(([k, v]) => `${k}: ${v}\r\n`).join("")}\r\n`;
  return Buffer.concat([Buffer.from(head), Buffer.from(body ?? "")]);
}

// ---- mutations of the HTTP framing ---------------------------------------------------------

function chunked(t: Template, body: string): string {
  const parts: string[] = [];
  for (let at = 0; at < body.length; at += 1 + below(40)) parts.push(body.slice(at, at + 1 + below(40)));
  const broken = pick([
    (p: string) => `${p.length.toString(16)}\r\n${p}\r\n`,
    (p: string) => `${(p.length + 5).toString(16)}\r\n${p}\r\n`,
    (p: string) => `zz\r\n${p}\r\n`,
    (p: string) => `${p.length.toString(16)};ext="${"e".repeat(below(3000))}"\r\n${p}\r\n`,
    (p: string) => `${p.length.toString(16)}\n${p}\n`,
    (p: string) => `-${p.length.toString(16)}\r\n${p}\r\n`,
    (p: string) => `FFFFFFFFFFFFFFFFFF\r\n${p}\r\n`,
    (p: string) => `${p.length.toString(16)}\r\n${p}`,
  ]);
  const ending = pick(["0\r\n\r\n", "0\r\nx-trailer: 1\r\n\r\n", "", "0\r\n", "1\r\n"]);
  const head = `${t.method} ${t.target} HTTP/1.1\r\n${t.headers.map(([k, v]) => `${k}: ${v}\r\n`).join("")}transfer-encoding: chunked\r\n\r\n`;
  return (
    head +
    parts.map((p, i) => (i === 0 || random() < 0.2 ? broken(p) : `${p.length.toString(16)}\r\n${p}\r\n`)).join("") +
    ending
  );
}

const framingMutations: ((t: Template, body: string) => Buffer | string)[] = [
  // request line
  (t, b) =>
    serialize(t, b)
      .toString("latin1")
      .replace(t.method, pick(["GE T", "", "post", "BREW", "M".repeat(5000), "\u0000"])),
  (t, b) =>
    serialize(t, b)
      .toString("latin1")
      .replace(
        t.target,
        pick([
          "",
          "*",
          "http://evil.example/",
          "/a b",
          `/${"a".repeat(20000)}`,
          "/%zz",
          "/functions/v1/%2e%2e/%2e%2e/etc/passwd",
          "/\u0001",
          "/rest/v1/account_profiles?select=%FF%FE",
          `/rest/v1/account_profiles?${"a=b&".repeat(3000)}`,
        ]),
      ),
  (t, b) =>
    serialize(t, b)
      .toString("latin1")
      .replace("HTTP/1.1", pick(["HTTP/1.0", "HTTP/2.0", "HTTP/9.9", "HTTP/1.1x", "", "http/1.1", "HTTP/1."])),
  // headers
  (t, b) => serialize({ ...t, headers: [...t.headers, ["x-huge", "h".repeat(10_000 + below(30_000))]] }, b),
  (t, b) =>
    serialize(
      {
        ...t,
        headers: [
          ...t.headers,
          ...Array.from({ length: 200 + below(2000) }, (_, i): [string, string] => [`x-h${i}`, "v"]),
        ],
      },
      b,
    ),
  (t, b) =>
    serialize({ ...t, headers: [...t.headers, [pick(["bad header", "bad:colon", "é", "", "x\u0000y"]), "v"]] }, b),
  (t, b) =>
    serialize(t, b)
      .toString("latin1")
      .replace("\r\n", pick(["\r\n folded\r\n", "\r\nno-colon-line\r\n", "\r\n:\r\n", "\r\nx: a\u0000b\r\n", "\n"])),
  (t, b) =>
    serialize(t, b)
      .toString("latin1")
      .replace(
        /content-length: \d+/,
        pick([
          "content-length: -1",
          "content-length: abc",
          "content-length: 99999999999999999999",
          "content-length: 1, 2",
          `content-length: ${b.length}\r\ncontent-length: ${b.length + 1}`,
          "content-length: 0x10",
          "content-length: ",
          `content-length: ${b.length}\r\ntransfer-encoding: chunked`,
          "content-length: 100000000",
        ]),
      ),
  (t, b) =>
    serialize(
      {
        ...t,
        headers: [
          ...t.headers,
          ["transfer-encoding", pick(["gzip", "chunked, chunked", "identity", "chunked;x", "xchunked"])],
        ],
      },
      b,
    ),
  (t, b) => serialize(t, b).toString("latin1").replaceAll("\r\n", "\n"),
  (t, b) => serialize({ ...t, headers: t.headers.filter(() => random() < 0.5) }, b),
  // bodies: chunked framing, truncation, oversize
  (t, b) => chunked(t, b),
  (t, b) => {
    const whole = serialize(t, b);
    return whole.subarray(0, below(whole.length));
  },
  (t, b) => serialize(t, b + " ".repeat(70_000 + below(100_000))),
  // bytes anywhere
  (t, b) => {
    const bytes = Buffer.from(serialize(t, b));
    for (let n = 1 + below(8); n > 0; n--) bytes[below(bytes.length)] = below(256);
    return bytes;
  },
  (t, b) => {
    const text = serialize(t, b).toString("latin1");
    const at = below(text.length);
    return (
      text.slice(0, at) +
      pick(["\r\n", "\r\n\r\n", "\u0000", "\u00ff", "%", ":", " "]).repeat(1 + below(4)) +
      text.slice(at)
    );
  },
  // two requests on one connection, the second one broken
  (t, b) => Buffer.concat([serialize(t, b), Buffer.from(serialize(t, b).toString("latin1").slice(0, 30) + "\r\n\r\n")]),
];

// ---- mutations of the JSON bodies -------------------------------------------------------------

function nested(depth: number): string {
  return random() < 0.5 ? "[".repeat(depth) + "]".repeat(depth) : '{"a":'.repeat(depth) + "1" + "}".repeat(depth);
}

function mutate_body(body: Record<string, unknown>): string {
  const copy: Record<string, unknown> = structuredClone(body);
  const keys = Object.keys(copy);
  switch (below(10)) {
    case 0:
      if (keys.length) delete copy[pick(keys)];
      break;
    case 1:
    case 2:
      if (keys.length) copy[pick(keys)] = pick(oddValues);
      break;
    case 3:
      copy.operation = pick([
        String(copy.operation ?? "").toUpperCase(),
        `${copy.operation ?? ""} `,
        `${copy.operation ?? ""}\u0000`,
        "users.delete",
        "overview",
        "list",
        "__proto__",
        "constructor",
        ...sqlText,
      ]);
      break;
    case 4:
      copy[pick(["__proto__", "constructor", "role", "permissions", "isAdmin", "id", "account_id"])] = pick(oddValues);
      break;
    case 5:
      return nested(pick([10, 64, 65, 100, 1000, 10_000]));
    case 6: {
      const text = JSON.stringify(copy);
      return text.slice(0, below(text.length));
    }
    case 7:
      return pick([
        "",
        "null",
        "[]",
        "42",
        '"text"',
        "true",
        "{",
        "}",
        "{,}",
        '{"operation":}',
        "\ufeff{}",
        "{} trailing",
        '{"operation":"list","operation":"create"}',
        '{"a":NaN}',
        "{/* comment */}",
        '{"a":"\\ud800"}',
        '{"a":"\\u0000"}',
        '{"a":1e999999}',
        '{"a":-}',
        `{"a":"${"\\".repeat(7)}"}`,
      ]);
    case 8: {
      const text = JSON.stringify(copy);
      return text.replace(/"[^"]*"(?=[,}])/, `"${pick(["\u00ff\u00fe", "\udc00", "é"])}"`);
    }
    default:
      if (keys.length) copy[pick(keys)] = pick(sqlText) + "x".repeat(below(300));
  }
  return JSON.stringify(copy);
}

/** Invalid UTF-8 inside a JSON string, which no serialiser of valid text would produce. */
function with_invalid_utf8(body: Record<string, unknown>): Buffer {
  const text = JSON.stringify({ ...body, note: "MARK" });
  const [before, after] = text.split("MARK");
  return Buffer.concat([
    Buffer.from(before),
    Buffer.from([pick([0xff, 0xc0, 0xed, 0x80]), 0xa0, 0x80]),
    Buffer.from(after),
  ]);
}

// ---- running ---------------------------------------------------------------------------------

async function run_all(cases: (() => Buffer)[], check: (reply: Exchange, index: number) => void, closing = false) {
  let next = 0;
  const worker = async () => {
    while (next < cases.length) {
      const index = next++;
      const reply = await exchange(cases[index](), closing);
      check(reply, index);
      if (index % 300 === 299) await expect_serving();
    }
  };
  await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
}

async function expect_serving() {
  const reply = await call_function(user.client, "client-config");
  expect(reply.status, "a normal request after the fuzzed ones").toBe(200);
  expect(reply.data.policy).toBeTruthy();
}

function no_server_fault(label: string) {
  return (reply: Exchange, index: number) => {
    const fault = reply.statuses.find((status) => status >= 500);
    expect(
      fault,
      `${label} case ${index} (seed ${SEED}) answered ${fault}:\n${reply.raw.slice(0, 600)}`,
    ).toBeUndefined();
  };
}

it("answers broken HTTP framing without a server fault and keeps serving", async () => {
  const all = templates();
  const cases = Array.from({ length: RAW_CASES }, () => {
    const t = pick(all);
    const body = t.body === undefined ? "" : JSON.stringify(t.body);
    const mutated = pick(framingMutations)(t, body);
    return () => (typeof mutated === "string" ? Buffer.from(mutated, "latin1") : mutated);
  });
  await run_all(cases, no_server_fault("framing"));
  await expect_serving();
});

it("refuses mutated JSON bodies of every function with a 4xx and a plain message", async () => {
  const functions = function_bodies();
  const cases = Array.from({ length: BODY_CASES }, () => {
    const [name, token, body] = pick(functions);
    const t: Template = {
      method: "POST",
      target: `/functions/v1/${name}`,
      headers: [
        ["host", "x"],
        ["apikey", service.anonKey],
        ["authorization", `Bearer ${token}`],
        ["content-type", "application/json"],
        ["connection", "close"],
      ],
      body,
    };
    if (random() < 0.1) {
      const bytes = with_invalid_utf8(body);
      return () => serialize(t, bytes);
    }
    const text = mutate_body(body);
    return () => serialize(t, text);
  });
  await run_all(
    cases,
    (reply, index) => {
      no_server_fault("body")(reply, index);
      expect(reply.statuses, `body case ${index}: exactly one answer`).toHaveLength(1);
      const status = reply.statuses[0];
      if (status >= 400) {
        const body = reply.raw.slice(reply.raw.indexOf("\r\n\r\n") + 4);
        expect(typeof JSON.parse(body).error, `body case ${index}: ${body}`).toBe("string");
      }
    },
    true,
  );
  await expect_serving();
});

it("answers mutated tokens, queries and sign-in bodies without a server fault", async () => {
  const [head, claims] = userToken.split(".");
  const tokens = [
    "",
    "Bearer",
    `${head}.${claims}.`,
    `${head}.${claims}`,
    userToken.slice(0, -2),
    `${userToken}x`,
    service.anonKey,
    `${Buffer.from('{"alg":"none"}').toString("base64url")}.${claims}.`,
    `${Buffer.from('{"alg":"HS512"}').toString("base64url")}.${claims}.abc`,
    "a.b.c",
    "...",
    "x".repeat(9000),
    `${head}.${Buffer.from('{"exp":1e400}').toString("base64url")}.sig`,
  ];
  const selects = [
    "*",
    "id,,email",
    "password_hash",
    "id,email;DROP TABLE accounts",
    "%FF",
    "%00",
    "x".repeat(5000),
    "id%2Cemail",
    "",
  ];
  const ids = ["eq.' OR '1'='1", "eq.", "in.(1,2)", "neq.x", `eq.${user.user.id}`, "eq.%FF", "eq.\u0000"];
  const cases: (() => Buffer)[] = [];
  for (let n = 0; n < 400; n++) {
    const kind = below(4);
    const token = pick(tokens);
    const auth: [string, string][] = [
      ["host", "x"],
      ["apikey", random() < 0.8 ? service.anonKey : pick(tokens)],
      ["authorization", random() < 0.9 ? `Bearer ${token}` : token],
    ];
    if (kind === 0)
      cases.push(() =>
        serialize({
          method: "GET",
          target: `/rest/v1/account_profiles?select=${pick(selects)}&id=${encodeURI(pick(ids))}`,
          headers: [...auth, ["accept", "application/vnd.pgrst.object+json"]],
          body: undefined,
        }),
      );
    else if (kind === 1)
      cases.push(() => serialize({ method: "GET", target: "/auth/v1/user", headers: auth, body: undefined }));
    else if (kind === 2)
      cases.push(() =>
        serialize({
          method: "POST",
          target: `/auth/v1/logout?scope=${pick(["global", "local", "others", "all", "", "%FF"])}`,
          headers: [...auth.slice(0, 2), ["authorization", `Bearer ${pick(tokens.slice(1))}`]],
          body: undefined,
        }),
      );
    else
      cases.push(() =>
        serialize({
          method: "POST",
          target: `/auth/v1/token?grant_type=${pick(["refresh_token", "pkce", "", "password&grant_type=refresh_token"])}`,
          headers: [...auth, ["content-type", "application/json"]],
          body: { refresh_token: pick([...tokens, ...sqlText]) },
        }),
      );
  }
  // Password sign-ins cost a deliberate hash each: a few dozen, then the throttle answers.
  for (let n = 0; n < 30; n++) {
    const body = mutate_body({
      email: pick([user.email, "nobody@snapveil.invalid", ...sqlText]),
      password: pick(["wrong password", ...sqlText]),
    });
    cases.push(() =>
      serialize(
        {
          method: "POST",
          target: "/auth/v1/token?grant_type=password",
          headers: [
            ["host", "x"],
            ["apikey", service.anonKey],
            ["content-type", "application/json"],
          ],
          body: undefined,
        },
        body,
      ),
    );
  }
  await run_all(cases, no_server_fault("token"));
  await expect_serving();
  const output = service.output();
  for (const secret of [userToken, adminToken, user.password, service.admin.password])
    expect(output).not.toContain(secret);
});
