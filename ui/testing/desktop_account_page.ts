// The page's account state in Node as the desktop program runs it, for tests against the real
// account service: the program's session commands over an in-memory credential store, the
// page's real client library and fetch, and fresh page starts (a new client each, its restore
// started). Call `desktop_account_page` once at the top of a test file.
import { afterAll, afterEach, beforeAll, expect, vi } from "vitest";
import { wait_for } from "./wait_for";
import type { AccountClient } from "../account/account_client";
import type { AccountStore } from "../account/account_state";

/** The credential store: a failing store rejects with the native message text, as the shell
 *  does; `written` lists every value a save or a clear left in it. */
export const keyring = { session: null as string | null, failing: false, written: [] as Array<string | null> };
const STORE_FAILED = "The desktop keyring could not restore the sign-in session.";
const invoke = async (command: string, args: Record<string, unknown> = {}) => {
  if (keyring.failing) throw STORE_FAILED;
  if (command === "central_session_read") return keyring.session;
  if (command === "central_session_save") keyring.session = String(args.session);
  else if (command === "central_session_clear") keyring.session = null;
  keyring.written.push(keyring.session);
  return null;
};

export type DesktopPage = AccountStore & { gate: () => boolean; client: () => AccountClient | null };

export interface DesktopAccountPage {
  /** While false, every request fails as one to a closed port does. */
  reachable(value: boolean): void;
  /** A fresh start of the page at the service address: a new client, its restore started. */
  open(url: string, anonKey: string): Promise<DesktopPage>;
  /** A fresh start of the page, its restore run to its end. */
  start(url: string, anonKey: string): Promise<DesktopPage>;
  /** Resolves once no request of the page is under way. */
  quiet(): Promise<void>;
  /** Ends the pages started so far, as the program does when it ends, and waits for their requests. */
  stop(): Promise<void>;
}

/** The stored session's access token runs out at that second (by default: has run out). */
export function run_out_stored_token(expiresAt = Math.floor(Date.now() / 1000) - 1) {
  const session = JSON.parse(keyring.session!) as { expires_at: number };
  session.expires_at = expiresAt;
  keyring.session = JSON.stringify(session);
}

/** The stored session's refresh token. */
export function stored_refresh_token(): string {
  return (JSON.parse(keyring.session!) as { refresh_token: string }).refresh_token;
}

export function desktop_account_page(): DesktopAccountPage {
  const stops: Array<() => void> = [];
  // Each test's page ends as the program does, with nothing under way: a verification the
  // last page started can still be running, and a renewal it made with the session stored for
  // the next test would reuse a rotated token, which ends that session at the service. Replies
  // are read whole before they count as answered.
  const realFetch = globalThis.fetch;
  let requestsUnderWay = 0;
  let serviceReachable = true;
  async function counted_fetch(...args: Parameters<typeof fetch>): Promise<Response> {
    if (!serviceReachable) throw new TypeError("fetch failed");
    requestsUnderWay++;
    try {
      const reply = await realFetch(...args);
      const body = await reply.arrayBuffer();
      return new Response(body.byteLength === 0 ? null : body, reply);
    } finally {
      requestsUnderWay--;
    }
  }
  const quiet = async () => {
    for (let quietTurns = 0; quietTurns < 3;) {
      await new Promise((done) => setTimeout(done, 10));
      quietTurns = requestsUnderWay === 0 ? quietTurns + 1 : 0;
    }
  };

  beforeAll(() => {
    // The client library builds its (unused) realtime client on a WebSocket, which Node 20 lacks.
    globalThis.WebSocket ??= class {} as unknown as typeof WebSocket;
    globalThis.fetch = counted_fetch;
    (globalThis as { window?: unknown }).window = {
      __SNAPVEIL_DESKTOP__: { invoke, listen: async () => () => undefined },
    };
  });
  const stop = async () => {
    while (stops.length) stops.pop()!();
    await quiet();
  };
  afterEach(async () => {
    vi.useRealTimers();
    serviceReachable = true;
    await stop();
    keyring.failing = false;
    vi.unstubAllEnvs();
  });
  afterAll(() => {
    globalThis.fetch = realFetch;
    delete (globalThis as { window?: unknown }).window;
  });

  const open = async (url: string, anonKey: string): Promise<DesktopPage> => {
    vi.stubEnv("VITE_ACCOUNT_SERVICE_URL", url);
    vi.stubEnv("VITE_ACCOUNT_SERVICE_ANON_KEY", anonKey);
    vi.resetModules();
    const { create_account_store, access_required } = await import("../account/account_state");
    const { get_account_client } = await import("../account/account_client");
    const store = create_account_store(true);
    stops.push(store.start(), () => void get_account_client()?.auth.stopAutoRefresh());
    return { ...store, gate: () => access_required(true, store.values()), client: get_account_client };
  };
  return {
    reachable: (value) => void (serviceReachable = value),
    open,
    async start(url, anonKey) {
      const page = await open(url, anonKey);
      await wait_for(() => expect(page.values().loading).toBe(false));
      return page;
    },
    quiet,
    stop,
  };
}
