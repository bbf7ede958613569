// The account state against the real account service: a new account through its temporary
// password and the terms to an open gate, the session kept in the (here in-memory) credential
// store across restarts, suspension by an administrator, sign-out, and the failures that must
// leave the gate up with a message.
import { createServer, type AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { start_account_service, type RunningAccountService } from "../testing/account_service";
import type { AccountClient } from "./account_client";
import type { AccountStore } from "./account_state";

// The desktop program's session commands over an in-memory credential store; a failing store
// rejects with the native message text, as the shell does.
// `written` lists every value a save or a clear left in the store.
const keyring = { session: null as string | null, failing: false, written: [] as Array<string | null> };
const STORE_FAILED = "The desktop keyring could not restore the sign-in session.";
const invoke = async (command: string, args: Record<string, unknown> = {}) => {
  if (keyring.failing) throw STORE_FAILED;
  if (command === "central_session_read") return keyring.session;
  if (command === "central_session_save") keyring.session = String(args.session);
  else if (command === "central_session_clear") keyring.session = null;
  keyring.written.push(keyring.session);
  return null;
};

let service: RunningAccountService;
const stops: Array<() => void> = [];

// Each test's page ends as the program does, with nothing under way: a verification the
// last page started can still be running, and a renewal it made with the session stored for
// the next test would reuse a rotated token, which ends that session at the service. Replies
// are read whole before they count as answered.
const realFetch = globalThis.fetch;
let requestsUnderWay = 0;
async function counted_fetch(...args: Parameters<typeof fetch>): Promise<Response> {
  requestsUnderWay++;
  try {
    const reply = await realFetch(...args);
    const body = await reply.arrayBuffer();
    return new Response(body.byteLength === 0 ? null : body, reply);
  } finally {
    requestsUnderWay--;
  }
}
async function no_request_under_way() {
  for (let quietTurns = 0; quietTurns < 3;) {
    await new Promise((done) => setTimeout(done, 10));
    quietTurns = requestsUnderWay === 0 ? quietTurns + 1 : 0;
  }
}

beforeAll(async () => {
  // The client library builds its (unused) realtime client on a WebSocket, which Node 20 lacks.
  globalThis.WebSocket ??= class {} as unknown as typeof WebSocket;
  globalThis.fetch = counted_fetch;
  service = await start_account_service();
  (globalThis as { window?: unknown }).window = {
    __SNAPVEIL_DESKTOP__: { invoke, listen: async () => () => undefined },
  };
});
afterEach(async () => {
  while (stops.length) stops.pop()!();
  await no_request_under_way();
  keyring.failing = false;
  vi.unstubAllEnvs();
});
afterAll(async () => {
  globalThis.fetch = realFetch;
  delete (globalThis as { window?: unknown }).window;
  await service?.stop();
});

/** A loopback port that nothing listens on. */
async function closed_port(): Promise<number> {
  const server = createServer();
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  await new Promise((done) => server.close(done));
  return port;
}

/** The stored session's access token has run out, as the client library reads it. */
function run_out_stored_token() {
  const session = JSON.parse(keyring.session!) as { expires_at: number };
  session.expires_at = Math.floor(Date.now() / 1000) - 1;
  keyring.session = JSON.stringify(session);
}

/** A fresh start of the page: a new client, the restore run to its end. */
async function start_page(
  url = service.url,
): Promise<AccountStore & { gate: () => boolean; client: () => AccountClient | null }> {
  vi.stubEnv("VITE_ACCOUNT_SERVICE_URL", url);
  vi.stubEnv("VITE_ACCOUNT_SERVICE_ANON_KEY", service.anonKey);
  vi.resetModules();
  const { create_account_store, access_required } = await import("./account_state");
  const { get_account_client } = await import("./account_client");
  const store = create_account_store(true);
  stops.push(store.start(), () => void get_account_client()?.auth.stopAutoRefresh());
  await vi.waitFor(() => expect(store.values().loading).toBe(false), { timeout: 30_000 });
  return { ...store, gate: () => access_required(true, store.values()), client: get_account_client };
}

describe("account state with the real account service", () => {
  let temporary = "";
  const chosen = "a-long-new-password-1";

  it("takes a new account from its temporary password through the terms to an open gate", async () => {
    temporary = service.createAccount("alice");
    const page = await start_page();
    expect(page.values()).toMatchObject({ user: null, profile: null, error: "" });
    expect(page.gate()).toBe(true);

    await page.operations.signIn("  Alice ", temporary);
    expect(page.values().profile).toMatchObject({
      email: "alice@snapveil.invalid",
      username: "alice",
      accountStatus: "active",
      mustChangePassword: true,
    });
    expect(page.values().clientConfig).toBeNull();
    expect(page.gate()).toBe(true);
    expect(keyring.session).toContain("refresh_token");

    await page.operations.changePassword(temporary, chosen);
    expect(page.values().profile).toMatchObject({ mustChangePassword: false, termsAcceptedVersion: 0 });
    expect(page.gate()).toBe(true);

    await page.operations.acceptTerms();
    expect(page.values().profile?.termsAcceptedVersion).toBeGreaterThanOrEqual(1);
    expect(page.values().clientConfig?.policy).toBeTruthy();
    expect(page.gate()).toBe(false);
  });

  it("opens at the next start from the stored session, without signing in", async () => {
    const page = await start_page();
    expect(page.values().profile?.username).toBe("alice");
    expect(page.values().clientConfig).not.toBeNull();
    expect(page.gate()).toBe(false);
  });

  it("blocks an account suspended meanwhile at the next start with its status, and signing in says why", async () => {
    const suspended = "This Snapveil account is suspended. Contact the Global Admin.";
    service.setStatus("alice", "suspended");
    const page = await start_page();
    expect(page.values()).toMatchObject({ profile: null, error: suspended });
    expect(page.values().user?.email).toBe("alice@snapveil.invalid");
    expect(page.gate()).toBe(true);
    await expect(page.operations.signIn("alice", chosen)).rejects.toThrow(suspended);
    expect(page.values()).toMatchObject({ profile: null, error: suspended });
    expect(page.gate()).toBe(true);
    service.setStatus("alice", "active");
    await page.operations.signIn("alice", chosen);
    expect(page.gate()).toBe(false);
  });

  it("shows a suspended account's status once its access token has run out, at start and while open", async () => {
    const suspended = "This Snapveil account is suspended. Contact the Global Admin.";
    service.setStatus("alice", "suspended");
    run_out_stored_token();
    const page = await start_page();
    expect(page.values()).toMatchObject({ profile: null, error: suspended });
    expect(page.values().user?.email).toBe("alice@snapveil.invalid");
    expect(page.gate()).toBe(true);

    // Let in again, then suspended while the page is open, until the client's refresh timer
    // finds the token run out (its first pass runs at once).
    service.setStatus("alice", "active");
    await page.operations.signIn("alice", chosen);
    expect(page.gate()).toBe(false);
    service.setStatus("alice", "suspended");
    run_out_stored_token();
    await page.client()!.auth.stopAutoRefresh();
    await page.client()!.auth.startAutoRefresh();
    await vi.waitFor(() => expect(page.values()).toMatchObject({ profile: null, error: suspended }), {
      timeout: 10_000,
    });
    expect(page.values().user?.email).toBe("alice@snapveil.invalid");
    expect(page.gate()).toBe(true);

    service.setStatus("alice", "active");
    await page.operations.signIn("alice", chosen);
    expect(page.gate()).toBe(false);
  });

  it("signs out: the gate is up and the credential store holds no session", async () => {
    const page = await start_page();
    await page.operations.signOut();
    expect(page.values()).toMatchObject({ user: null, profile: null, clientConfig: null, loading: false });
    expect(page.gate()).toBe(true);
    expect(keyring.session).toBeNull();
    expect((await start_page()).values().user).toBeNull();
  });

  it("refuses a wrong password with the service's message and stores nothing", async () => {
    const page = await start_page();
    await expect(page.operations.signIn("alice", "not-the-password")).rejects.toThrow();
    const { error, loading, user } = page.values();
    expect(error).not.toBe("");
    expect(error).not.toBe("Snapveil could not sign in.");
    expect({ loading, user }).toEqual({ loading: false, user: null });
    expect(keyring.session).toBeNull();
    await page.operations.signIn("alice", chosen);
    expect(page.gate()).toBe(false);
  });

  it("keeps the stored session through a token refresh, so a request made meanwhile is still signed in", async () => {
    const page = await start_page();
    expect(page.gate()).toBe(false);
    keyring.written = [];
    const { error } = await page.client()!.auth.refreshSession();
    expect(error).toBeNull();
    expect(keyring.written.length).toBeGreaterThan(0);
    expect(keyring.written).not.toContain(null);
    await no_request_under_way();
    expect(page.values()).toMatchObject({ error: "" });
    expect(page.gate()).toBe(false);
  });

  it("keeps the gate up with the restore message when the credential store fails", async () => {
    keyring.failing = true;
    const page = await start_page();
    expect(page.values()).toMatchObject({
      user: null,
      profile: null,
      error: "Desktop secure sign-in could not be restored. Sign in again.",
    });
    expect(page.gate()).toBe(true);
  });

  it("treats a stored session that is not a session as none", async () => {
    keyring.session = "{not json";
    const page = await start_page();
    expect(page.values().user).toBeNull();
    expect(page.gate()).toBe(true);
  });

  it("reports a service that is down and stays signed out", async () => {
    keyring.session = null;
    const page = await start_page(`http://127.0.0.1:${await closed_port()}`);
    await expect(page.operations.signIn("alice", chosen)).rejects.toThrow();
    expect(page.values().error).not.toBe("");
    expect(page.values()).toMatchObject({ user: null, loading: false });
    expect(page.gate()).toBe(true);
  });
});
