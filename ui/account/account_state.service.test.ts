// The account state against the real account service: a new account through its temporary
// password and the terms to an open gate, the session kept in the (here in-memory) credential
// store across restarts, suspension by an administrator, sign-out, the failures that must
// leave the gate up with a message, a service out of reach (stopped, or a port that never
// answers) that the page says so of and waits for with the session kept, and a sign-out that a
// busy service refuses while it answers every read.
import { createServer, type AddressInfo, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { start_account_service, type RunningAccountService } from "../testing/account_service";
import { desktop_account_page, keyring, run_out_stored_token } from "../testing/desktop_account_page";
import { start_lossy_proxy } from "../testing/lossy_proxy";
import { SERVICE_NOT_REACHED, SERVICE_UNREACHABLE } from "./account_client";
import { REQUEST_TIME_LIMIT_MS } from "./account_service_fetch";
import { RETRY_LONGEST_MS } from "./account_state";
import { wait_for } from "../testing/wait_for";

const desktop = desktop_account_page();
let service: RunningAccountService;

beforeAll(async () => {
  service = await start_account_service();
});
afterAll(async () => {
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

/**
 * A loopback port that takes every connection and never answers, as a frozen service does;
 * the result closes it.
 */
async function silent_port(): Promise<{ port: number; close: () => Promise<void> }> {
  const held: Socket[] = [];
  const server = createServer((connection) => held.push(connection.on("error", () => undefined)));
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    port,
    close: async () => {
      for (const connection of held) connection.destroy();
      await new Promise((done) => server.close(done));
    },
  };
}

/** A fresh start of the page, its restore started. */
function open_page(url = service.url) {
  return desktop.open(url, service.anonKey);
}

/** A fresh start of the page, its restore run to its end. */
function start_page(url = service.url) {
  return desktop.start(url, service.anonKey);
}

/**
 * With fake timers: moves the clock on a second at a time, letting real replies arrive in
 * between, until the condition holds (at most ten minutes of the page's time).
 */
async function run_clock_until(condition: () => boolean, realTimeout: typeof setTimeout) {
  for (let second = 0; second < 600 && !condition(); second++) {
    await vi.advanceTimersByTimeAsync(1000);
    await new Promise((turn) => realTimeout(turn, 5));
  }
  expect(condition()).toBe(true);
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
    await desktop.quiet();
    expect(page.values()).toMatchObject({ error: "" });
    expect(page.gate()).toBe(false);
  });

  it("says when the service cannot be reached, keeps the session, and opens once the service answers", async () => {
    keyring.written = [];
    desktop.reachable(false);
    const page = await start_page();
    expect(page.values()).toMatchObject({ profile: null, error: SERVICE_UNREACHABLE });
    expect(page.values().user?.email).toBe("alice@snapveil.invalid");
    expect(page.gate()).toBe(true);

    desktop.reachable(true);
    await wait_for(() => expect(page.gate()).toBe(false));
    expect(page.values().error).toBe("");
    expect(keyring.written).not.toContain(null);
  });

  it("keeps the session through a renewal that cannot reach the service, and renews it once it can", async () => {
    run_out_stored_token();
    keyring.written = [];
    desktop.reachable(false);
    const realTimeout = globalThis.setTimeout;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    const page = await open_page();
    // The client library tries the renewal for half a minute before it gives up.
    await run_clock_until(() => page.values().error === SERVICE_UNREACHABLE, realTimeout);
    expect(page.values()).toMatchObject({ loading: true, user: null });
    expect(page.gate()).toBe(true);
    expect(keyring.session).toContain("refresh_token");
    expect(keyring.written).not.toContain(null);

    // It keeps a failed renewal's answer for a minute; the page asks again until it renews.
    desktop.reachable(true);
    await run_clock_until(() => !page.gate(), realTimeout);
    expect(page.values()).toMatchObject({ error: "", loading: false });
    expect(page.values().profile?.username).toBe("alice");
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
    await expect(page.operations.signIn("alice", chosen)).rejects.toThrow(SERVICE_NOT_REACHED);
    expect(page.values()).toMatchObject({ user: null, loading: false, error: SERVICE_NOT_REACHED });
    expect(page.gate()).toBe(true);
  });

  it("ends the restore and a sign-in at a port that never answers once their time limit has passed", async () => {
    await (await start_page()).operations.signIn("alice", chosen);
    const stored = keyring.session;
    const silent = await silent_port();
    const realTimeout = globalThis.setTimeout;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    try {
      const opened = Date.now();
      const page = await open_page(`http://127.0.0.1:${silent.port}`);
      await run_clock_until(() => !page.values().loading, realTimeout);
      // Once, not for each of the library's reports of the restored session one after another.
      expect(Date.now() - opened).toBeLessThan(2 * REQUEST_TIME_LIMIT_MS);
      expect(page.values()).toMatchObject({ profile: null, error: SERVICE_UNREACHABLE });
      expect(page.values().user?.email).toBe("alice@snapveil.invalid");
      expect(page.gate()).toBe(true);

      const started = Date.now();
      let outcome: unknown = null;
      page.operations.signIn("alice", chosen).then(
        () => (outcome = "signed in"),
        (failure: unknown) => (outcome = failure),
      );
      await run_clock_until(() => outcome !== null, realTimeout);
      expect(outcome).toMatchObject({ message: SERVICE_NOT_REACHED });
      expect(Date.now() - started).toBeGreaterThanOrEqual(REQUEST_TIME_LIMIT_MS);
      expect(page.values()).toMatchObject({ loading: false, error: SERVICE_NOT_REACHED });
      expect(keyring.session).toBe(stored);
    } finally {
      vi.useRealTimers();
      await silent.close();
    }
  });

  it("keeps a sign-out that a busy service refused in words, through every read that succeeds, until one succeeds", async () => {
    await (await start_page()).operations.signIn("alice", chosen);
    // In front of the service, a proxy that answers a sign-out 503, as the service does when
    // its database stays locked past its wait, and passes every other request on.
    const proxy = await start_lossy_proxy(service.url);
    proxy.refuse("/auth/v1/logout");
    const realTimeout = globalThis.setTimeout;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    try {
      const page = await open_page(proxy.url);
      await run_clock_until(() => !page.values().loading, realTimeout);
      expect(page.gate()).toBe(false);
      const stored = keyring.session;

      let outcome: unknown = null;
      page.operations.signOut().then(
        () => (outcome = "signed out"),
        (failure: unknown) => (outcome = failure),
      );
      await run_clock_until(() => outcome !== null, realTimeout);
      expect(outcome).toMatchObject({ message: SERVICE_NOT_REACHED });
      const refused = { user: { email: "alice@snapveil.invalid" }, profile: { username: "alice" }, loading: false };
      expect(page.values()).toMatchObject({ ...refused, error: SERVICE_NOT_REACHED });
      expect(keyring.session).toBe(stored);

      // The gate's waits for a service out of reach pass, and the client library renews the
      // session, which has the account verified again: every read answers.
      for (let second = 0; second < (2 * RETRY_LONGEST_MS) / 1000; second++) {
        await vi.advanceTimersByTimeAsync(1000);
        await new Promise((turn) => realTimeout(turn, 5));
      }
      const profileReads = "/rest/v1/account_profiles";
      const reads = proxy.answered(profileReads);
      void page.client()!.auth.refreshSession();
      await run_clock_until(() => proxy.answered(profileReads) > reads, realTimeout);
      await vi.advanceTimersByTimeAsync(1000);
      await new Promise((turn) => realTimeout(turn, 20));
      expect(page.values()).toMatchObject({ ...refused, error: SERVICE_NOT_REACHED });
      expect(page.gate()).toBe(false);

      // The service is free again: signing out ends the session and its message.
      proxy.refuse(null);
      outcome = null;
      page.operations.signOut().then(
        () => (outcome = "signed out"),
        (failure: unknown) => (outcome = failure),
      );
      await run_clock_until(() => outcome !== null, realTimeout);
      expect(outcome).toBe("signed out");
      expect(page.values()).toMatchObject({ user: null, profile: null, error: "" });
      expect(keyring.session).toBeNull();
      expect(page.gate()).toBe(true);
    } finally {
      vi.useRealTimers();
      await proxy.close();
    }
  });
});
