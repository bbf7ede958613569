// Mutated requests over raw loopback sockets: broken request lines and headers, bad chunked
// framing, truncated bodies, and mutated JSON bodies for every function and operation. The
// service answers every client fault without a 5xx, keeps serving normal requests, and
// writes no token into its output. The cases come from a fixed seed, so a failure repeats.
//
// The service takes a client's end (even of its sending side only) that arrives before its
// request's turn as the client gone: it runs nothing and answers nobody. So a case that holds a
// whole request is not followed by the client's end before its answer, and only a request cut
// short on purpose is: each case says which, and the service's log must name no client gone.
import { connect } from "node:net";
import { beforeAll, beforeEach, expect, it } from "vitest";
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
/** Where the current test's part of the service's output begins. */
let logFrom = 0;

beforeAll(async () => {
  port = Number(new URL(service.url).port);
  user = await ready_account(service);
  admin = await sign_in(service, service.admin.email, service.admin.password);
  userToken = (await user.client.auth.getSession()).data.session!.access_token;
  adminToken = (await admin.client.auth.getSession()).data.session!.access_token;
});

beforeEach(() => {
  logFrom = service.output().length;
});

const random = seeded_random(SEED);
const below = (n: number) => Math.floor(random() * n);
const pick = <T>(items: readonly T[]): T => items[below(items.length)];

/**
 * What a case's bytes hold, as HTTP/1.1 frames them:
 * - "one": one whole request, or a head that the service refuses at once: exactly one answer;
 * - "more": a whole request, then bytes that may frame further ones: its answer, and theirs;
 * - "cut": a request cut short on purpose, which the client's end follows: at most one answer.
 */
type Holds = "one" | "more" | "cut";

interface Case {
  bytes: Buffer;
  holds: Holds;
}

interface Exchange {
  holds: Holds;
  /** The first line of the request, for a failure's message. */
  sent: string;
  /** The statuses of the service's whole answers, in order. */
  statuses: number[];
  raw: string;
  /** What the service sent after its last whole answer. */
  rest: string;
}

/** The statuses of the whole answers at the start of what the service sent, and what follows them. */
function answers_in(received: Buffer): { statuses: number[]; rest: Buffer } {
  const statuses: number[] = [];
  let at = 0;
  for (;;) {
    const headEnd = received.indexOf("\r\n\r\n", at);
    if (headEnd < 0) break;
    const head = received.subarray(at, headEnd).toString("latin1");
    const status = /^HTTP\/1\.[01] (\d{3})(?:[ \r]|$)/.exec(head);
    if (!status) break;
    const end = headEnd + 4 + Number(/\r\ncontent-length: *(\d+)/i.exec(head)?.[1] ?? 0);
    if (end > received.length) break;
    statuses.push(Number(status[1]));
    at = end;
  }
  return { statuses, rest: received.subarray(at) };
}

/**
 * Sends the case and reads until the service closes the connection. A request cut short is
 * followed by the client's end at once, so that the service meets it; after a whole request
 * the client ends once the first answer has come whole, so that a service keeping the
 * connection for a further request sees it go.
 */
function exchange({ bytes, holds }: Case): Promise<Exchange> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    const socket = connect({ host: "127.0.0.1", port });
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      socket.end();
    };
    // A bound for a hung connection, not a speed target: longer than the service's limits.
    socket.setTimeout(120_000, () => {
      socket.destroy();
      reject(new Error(`the service neither answered nor closed the connection (${holds}: ${first_line(bytes)})`));
    });
    socket.on("data", (chunk) => {
      chunks.push(chunk);
      if (!ended && answers_in(Buffer.concat(chunks)).statuses.length > 0) end();
    });
    // The service may close while a refused request is still being written.
    socket.on("error", () => undefined);
    socket.on("close", () => {
      const received = Buffer.concat(chunks);
      const { statuses, rest } = answers_in(received);
      resolve({
        holds,
        sent: first_line(bytes),
        statuses,
        raw: received.toString("latin1"),
        rest: rest.toString("latin1"),
      });
    });
    socket.write(bytes);
    if (holds === "cut") end();
  });
}

function first_line(bytes: Buffer): string {
  const line = bytes.subarray(0, Math.min(bytes.length, 120)).toString("latin1").split("\r\n")[0];
  return JSON.stringify(line);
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

/** The request's bytes; a body's content-length is its last header, just before the blank line. */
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

const holding = (holds: Holds) => (bytes: Buffer | string) => ({
  bytes: typeof bytes === "string" ? Buffer.from(bytes, "latin1") : bytes,
  holds,
});
const one = holding("one");
const more = holding("more");
const cut = holding("cut");

/** Where a request's framing lies: from its content-length field to the end of its head's blank line. */
function framing_of(request: Buffer): { from: number; to: number } {
  const to = request.indexOf("\r\n\r\n") + 4;
  const length = request.lastIndexOf("\r\ncontent-length: ", to);
  return { from: length < 0 ? to - 4 : length + 2, to };
}

const properChunk = (p: string) => `${p.length.toString(16)}\r\n${p}\r\n`;
/** A chunk that says it holds 5 bytes more than it does: it swallows what follows. */
const longerChunk = (p: string) => `${(p.length + 5).toString(16)}\r\n${p}\r\n`;
const brokenChunks = [
  properChunk,
  longerChunk,
  (p: string) => `zz\r\n${p}\r\n`,
  (p: string) => `${p.length.toString(16)};ext="${"e".repeat(below(3000))}"\r\n${p}\r\n`,
  (p: string) => `${p.length.toString(16)}\n${p}\n`,
  (p: string) => `-${p.length.toString(16)}\r\n${p}\r\n`,
  (p: string) => `FFFFFFFFFFFFFFFFFF\r\n${p}\r\n`,
  (p: string) => `${p.length.toString(16)}\r\n${p}`,
];

/**
 * A chunked body whose first chunk, and some others, are broken. The service refuses it, or it
 * ends with its last chunk and the blank line after it. Without them, or when the chunk before
 * them says it is longer than it is and swallows them, it is cut short.
 */
function chunked(t: Template, body: string): Case {
  const parts: string[] = [];
  for (let at = 0; at < body.length; at += 1 + below(40)) parts.push(body.slice(at, at + 1 + below(40)));
  const broken = pick(brokenChunks);
  const forms = parts.map((_, i) => (i === 0 || random() < 0.2 ? broken : properChunk));
  const ending = pick(["0\r\n\r\n", "0\r\nx-trailer: 1\r\n\r\n", "", "0\r\n", "1\r\n"]);
  const ends = ending.endsWith("\r\n\r\n") && forms.at(-1) !== longerChunk;
  const head = `${t.method} ${t.target} HTTP/1.1\r\n${t.headers.map(([k, v]) => `${k}: ${v}\r\n`).join("")}transfer-encoding: chunked\r\n\r\n`;
  return (ends ? one : cut)(head + parts.map((p, i) => forms[i](p)).join("") + ending);
}

const framingMutations: ((t: Template, body: string) => Case)[] = [
  // request line: the head still ends, and the service answers or refuses it
  (t, b) =>
    one(
      serialize(t, b)
        .toString("latin1")
        .replace(t.method, pick(["GE T", "", "post", "BREW", "M".repeat(5000), "\u0000"])),
    ),
  (t, b) =>
    one(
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
    ),
  (t, b) =>
    one(
      serialize(t, b)
        .toString("latin1")
        .replace("HTTP/1.1", pick(["HTTP/1.0", "HTTP/2.0", "HTTP/9.9", "HTTP/1.1x", "", "http/1.1", "HTTP/1."])),
    ),
  // headers
  (t, b) => one(serialize({ ...t, headers: [...t.headers, ["x-huge", "h".repeat(10_000 + below(30_000))]] }, b)),
  (t, b) =>
    one(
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
    ),
  (t, b) =>
    one(serialize({ ...t, headers: [...t.headers, [pick(["bad header", "bad:colon", "é", "", "x\u0000y"]), "v"]] }, b)),
  (t, b) =>
    one(
      serialize(t, b)
        .toString("latin1")
        .replace("\r\n", pick(["\r\n folded\r\n", "\r\nno-colon-line\r\n", "\r\n:\r\n", "\r\nx: a\u0000b\r\n", "\n"])),
    ),
  // Every request here has a content-length (0 without a body). A length the service cannot
  // read, two lengths, or a transfer coding beside a length (a smuggling attempt) is refused at
  // once, and so is a length past its body limit (64 KiB), before the body.
  (t, b) =>
    one(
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
    ),
  (t, b) =>
    one(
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
    ),
  // Bare line feeds: the service ends a head only at a blank line of CRLFs, so this one never
  // ends before the client's end.
  (t, b) => cut(serialize(t, b).toString("latin1").replaceAll("\r\n", "\n")),
  (t, b) => one(serialize({ ...t, headers: t.headers.filter(() => random() < 0.5) }, b)),
  // bodies: chunked framing, truncation, oversize
  (t, b) => chunked(t, b),
  (t, b) => {
    const whole = serialize(t, b);
    return cut(whole.subarray(0, below(whole.length)));
  },
  (t, b) => one(serialize(t, b + " ".repeat(70_000 + below(100_000)))),
  // Bytes anywhere but in the body's length and the blank line after it: the request still ends
  // where it did, or earlier where they make a blank line, and what follows may frame another.
  (t, b) => {
    const bytes = Buffer.from(serialize(t, b));
    const { from, to } = framing_of(bytes);
    for (let n = 1 + below(8); n > 0; n--) {
      const at = below(bytes.length - (to - from));
      bytes[at < from ? at : at + to - from] = below(256);
    }
    return more(bytes);
  },
  (t, b) => {
    const text = serialize(t, b).toString("latin1");
    // Not inside the blank line that ends the head, where it would keep the head from ending.
    const blank = text.indexOf("\r\n\r\n");
    const at = below(text.length - 3);
    const where = at <= blank ? at : at + 3;
    return more(
      text.slice(0, where) +
        pick(["\r\n", "\r\n\r\n", "\u0000", "\u00ff", "%", ":", " "]).repeat(1 + below(4)) +
        text.slice(where),
    );
  },
  // two requests on one connection, the second one broken
  (t, b) =>
    more(Buffer.concat([serialize(t, b), Buffer.from(serialize(t, b).toString("latin1").slice(0, 30) + "\r\n\r\n")])),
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

async function run_all(cases: Case[], check: (reply: Exchange, index: number) => void) {
  let next = 0;
  const worker = async () => {
    while (next < cases.length) {
      const index = next++;
      const reply = await exchange(cases[index]);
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

/** Whole answers only, as many as the case's bytes call for, none of them a server fault. */
function answered(label: string) {
  return (reply: Exchange, index: number) => {
    const which = `${label} case ${index} (seed ${SEED}, ${reply.holds}: ${reply.sent})`;
    expect(reply.rest, `${which}: the service sent more than whole answers:\n${reply.raw.slice(0, 600)}`).toBe("");
    const fault = reply.statuses.find((status) => status >= 500);
    expect(fault, `${which} answered ${fault}:\n${reply.raw.slice(0, 600)}`).toBeUndefined();
    const count = reply.statuses.length;
    if (reply.holds === "one") expect(count, `${which}: answers to one whole request`).toBe(1);
    if (reply.holds === "more") expect(count, `${which}: answers to a whole request and more`).toBeGreaterThan(0);
    if (reply.holds === "cut") expect(count, `${which}: answers to a request cut short`).toBeLessThan(2);
  };
}

/** The service's log names no request whose client it took for gone (`status=499`). */
function expect_no_client_gone() {
  const lines = service.output().slice(logFrom).split("\n");
  expect(
    lines.filter((line) => line.includes(" status=499 ")),
    "requests logged as a client gone",
  ).toEqual([]);
}

it("answers broken HTTP framing without a server fault and keeps serving", async () => {
  const all = templates();
  const cases = Array.from({ length: RAW_CASES }, () => {
    const t = pick(all);
    const body = t.body === undefined ? "" : JSON.stringify(t.body);
    return pick(framingMutations)(t, body);
  });
  await run_all(cases, answered("framing"));
  await expect_serving();
  expect_no_client_gone();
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
    return one(serialize(t, random() < 0.1 ? with_invalid_utf8(body) : mutate_body(body)));
  });
  await run_all(cases, (reply, index) => {
    answered("body")(reply, index);
    if (reply.statuses[0] >= 400) {
      const body = reply.raw.slice(reply.raw.indexOf("\r\n\r\n") + 4);
      expect(typeof JSON.parse(body).error, `body case ${index}: ${body}`).toBe("string");
    }
  });
  await expect_serving();
  expect_no_client_gone();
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
  const requests: Buffer[] = [];
  for (let n = 0; n < 400; n++) {
    const kind = below(4);
    const token = pick(tokens);
    const auth: [string, string][] = [
      ["host", "x"],
      ["apikey", random() < 0.8 ? service.anonKey : pick(tokens)],
      ["authorization", random() < 0.9 ? `Bearer ${token}` : token],
    ];
    if (kind === 0)
      requests.push(
        serialize({
          method: "GET",
          target: `/rest/v1/account_profiles?select=${pick(selects)}&id=${encodeURI(pick(ids))}`,
          headers: [...auth, ["accept", "application/vnd.pgrst.object+json"]],
          body: undefined,
        }),
      );
    else if (kind === 1)
      requests.push(serialize({ method: "GET", target: "/auth/v1/user", headers: auth, body: undefined }));
    else if (kind === 2)
      requests.push(
        serialize({
          method: "POST",
          target: `/auth/v1/logout?scope=${pick(["global", "local", "others", "all", "", "%FF"])}`,
          headers: [...auth.slice(0, 2), ["authorization", `Bearer ${pick(tokens.slice(1))}`]],
          body: undefined,
        }),
      );
    else
      requests.push(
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
    requests.push(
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
  await run_all(requests.map(one), answered("token"));
  await expect_serving();
  expect_no_client_gone();
  const output = service.output();
  for (const secret of [userToken, adminToken, user.password, service.admin.password])
    expect(output).not.toContain(secret);
});
