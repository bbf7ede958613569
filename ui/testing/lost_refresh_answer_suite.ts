// The page's real client code (account state, account client with its time limit, the pinned
// client library) against the real account service through a proxy that passes a token
// refresh on and then loses its answer: every loss up to the page's longest re-send keeps the
// user signed in, in real time, as the service counts its retry interval; and a thief's copy
// of a token and the owner's token, both presented, end the session, at the thief's pace too.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { REQUEST_TIME_LIMIT_MS } from "../account/account_service_fetch";
import { start_account_service, type Backend, type RunningAccountService } from "./account_service";
import {
  desktop_account_page,
  keyring,
  run_out_stored_token,
  stored_refresh_token,
  type DesktopPage,
} from "./desktop_account_page";
import { start_lossy_proxy, type Loss, type LossyProxy, type PassedRefresh } from "./lossy_proxy";

const PASSWORD = "a-long-new-password-1";
// Caps for a hung test, not speed targets: the page sends a lost renewal again after up to two
// minutes of real time.
const LONG_CASE_MS = 600_000;
// The page's longest re-send of a lost refresh, after its use (account_service_fetch.ts).
const LONGEST_RESEND_MS = 150_000;

export function lost_refresh_answer_suite(backend: Backend) {
  const desktop = desktop_account_page();
  let service: RunningAccountService;
  let proxy: LossyProxy;
  let account = "";

  // A throwaway PostgreSQL cluster is made and started on a machine that may be busy.
  beforeAll(async () => {
    service = await start_account_service(backend);
    proxy = await start_lossy_proxy(service.url);
  }, LONG_CASE_MS);
  afterAll(async () => {
    await proxy?.close();
    await service?.stop();
  }, LONG_CASE_MS);

  /** A new session of the suite's account, signed in on a page through the proxy, its gate
   *  open. The account is made once: a password's work is slow by design. */
  async function signed_in_page(): Promise<DesktopPage> {
    keyring.session = null;
    const page = await desktop.start(proxy.url, service.anonKey);
    if (account) {
      await page.operations.signIn(account, PASSWORD);
    } else {
      account = `${backend}-owner`;
      const temporary = service.createAccount(account);
      await page.operations.signIn(account, temporary);
      await page.operations.changePassword(temporary, PASSWORD);
      await page.operations.acceptTerms();
    }
    expect(page.gate()).toBe(false);
    await desktop.quiet();
    return page;
  }

  /** The refreshes the proxy passes on from now on. */
  function refreshes_from_now(): () => PassedRefresh[] {
    const from = proxy.refreshes.length;
    return () => proxy.refreshes.slice(from);
  }

  /** Waits (in real time) until `count` refreshes have been answered by the service. */
  async function answered(refreshes: () => PassedRefresh[], count: number) {
    await vi.waitFor(
      () => expect(refreshes().filter((refresh) => refresh.status !== undefined).length).toBeGreaterThanOrEqual(count),
      { timeout: LONG_CASE_MS - 60_000, interval: 250 },
    );
    return refreshes();
  }

  /** The page's gate open with no message, its stored token the service's newest, and the session live. */
  async function still_signed_in(page: DesktopPage, refreshes: () => PassedRefresh[]) {
    await vi.waitFor(() => expect(page.gate()).toBe(false), { timeout: 60_000 });
    expect(page.values().error).toBe("");
    // The proxy notes the service's answer before it passes it on: on a busy machine the page
    // stores the new token a while later (an open page's gate shows nothing of it), and should the
    // page's own time limit pass first, it sends the refresh again within its longest re-send.
    await vi.waitFor(() => expect(stored_refresh_token()).toBe(refreshes().at(-1)!.given), {
      timeout: LONGEST_RESEND_MS,
      interval: 250,
    });
    const { error } = await page.client()!.auth.refreshSession();
    expect(error).toBeNull();
  }

  /** A start of the page with the stored access token run out, whose renewal meets the losses. */
  async function start_meeting(...losses: Loss[]) {
    await signed_in_page();
    await desktop.stop();
    run_out_stored_token();
    const refreshes = refreshes_from_now();
    proxy.lose(...losses);
    return { page: await desktop.open(proxy.url, service.anonKey), refreshes };
  }

  describe(`a lost refresh answer keeps the user signed in (${backend})`, () => {
    it(
      "at a start, its answer held past the page's time limit: sent again after the library's wait",
      async () => {
        const { page, refreshes } = await start_meeting({ kind: "held" });
        const [lost, again] = await answered(refreshes, 2);
        expect(lost.status).toBe(200);
        expect(again.token).toBe(lost.token);
        expect(again.at - lost.at).toBeGreaterThan(REQUEST_TIME_LIMIT_MS);
        expect(again.status).toBe(200);
        await still_signed_in(page, refreshes);
      },
      LONG_CASE_MS,
    );

    it(
      "the open page's timed renewal, its answer held: sent again at a later tick",
      async () => {
        const page = await signed_in_page();
        // Due for renewal (the library renews within 90 s of the end) and still valid.
        run_out_stored_token(Math.floor(Date.now() / 1000) + 60);
        const refreshes = refreshes_from_now();
        proxy.lose({ kind: "held" });
        await page.client()!.auth.stopAutoRefresh();
        await page.client()!.auth.startAutoRefresh();
        const [lost, again] = await answered(refreshes, 2);
        expect(again.token).toBe(lost.token);
        expect(again.at - lost.at).toBeGreaterThan(REQUEST_TIME_LIMIT_MS);
        expect(again.status).toBe(200);
        await still_signed_in(page, refreshes);
      },
      LONG_CASE_MS,
    );

    it.each([0, 8, 12, 25])(
      "at a start, the connection dropped %i s after the service rotated the token",
      async (seconds) => {
        const { page, refreshes } = await start_meeting({ kind: "dropped", afterMs: seconds * 1000 });
        const [lost, again] = await answered(refreshes, 2);
        expect(again.token).toBe(lost.token);
        expect(again.at - lost.at).toBeGreaterThanOrEqual(seconds * 1000);
        expect(again.status).toBe(200);
        await still_signed_in(page, refreshes);
      },
      LONG_CASE_MS,
    );

    it(
      "at a start, cut 20 s after the rotation and the library's retry held: sent again at the longest re-send",
      async () => {
        const { page, refreshes } = await start_meeting({ kind: "dropped", afterMs: 20_000 }, { kind: "held" });
        const passed = await answered(refreshes, 3);
        expect(passed.map((refresh) => refresh.token)).toEqual(Array(3).fill(passed[0].token));
        expect(passed.map((refresh) => refresh.status)).toEqual([200, 200, 200]);
        expect(passed[2].at - passed[0].at).toBeGreaterThan(2 * REQUEST_TIME_LIMIT_MS);
        await still_signed_in(page, refreshes);
      },
      LONG_CASE_MS,
    );

    it.each([503, 500])(
      "at a start, the service's answer replaced by %i twice",
      async (status) => {
        const lost: Loss = { kind: "replaced", status };
        const { page, refreshes } = await start_meeting(lost, lost);
        const passed = await answered(refreshes, 3);
        expect(passed.map((refresh) => refresh.token)).toEqual(Array(3).fill(passed[0].token));
        expect(passed.map((refresh) => refresh.status)).toEqual([200, 200, 200]);
        await still_signed_in(page, refreshes);
      },
      LONG_CASE_MS,
    );
  });

  /** The thief's own request, straight to the service: the reply's status and refresh token. */
  async function thief_refresh(token: string): Promise<{ status: number; token?: string }> {
    const reply = await fetch(`${service.url}/auth/v1/token?grant_type=refresh_token`, {
      method: "POST",
      headers: { apikey: service.anonKey, "content-type": "application/json" },
      body: JSON.stringify({ refresh_token: token }),
    });
    const body = (await reply.json()) as { refresh_token?: string };
    return { status: reply.status, token: body.refresh_token };
  }

  /** The owner's page renews its session; the error's code (or name) when it is refused. */
  async function owner_refresh(page: DesktopPage): Promise<string | undefined> {
    const { error } = await page.client()!.auth.refreshSession();
    return error ? (error.code ?? error.name) : undefined;
  }

  const pause = (seconds: number) => new Promise((done) => setTimeout(done, seconds * 1000));

  describe(`a thief's copy and the owner's token both presented end the session (${backend})`, () => {
    it.each([
      { thief: "after", seconds: 0 },
      { thief: "after", seconds: 45 },
      { thief: "before", seconds: 0 },
      { thief: "before", seconds: 45 },
    ])(
      "the thief presents a copy of the owner's token $thief the owner's renewal, $seconds s apart",
      async ({ thief, seconds }) => {
        const page = await signed_in_page();
        const copy = stored_refresh_token();
        let thiefs: { status: number; token?: string };
        if (thief === "after") {
          expect(await owner_refresh(page)).toBeUndefined();
          await pause(seconds);
          // Its successor unused, the copy passes for a retry: the owner's token is retired.
          thiefs = await thief_refresh(copy);
          expect(thiefs.status).toBe(200);
          expect(await owner_refresh(page)).toBe("refresh_token_already_used");
        } else {
          thiefs = await thief_refresh(copy);
          expect(thiefs.status).toBe(200);
          await pause(seconds);
          // The owner's page sends its token (the thief's used one) as a retry; the thief's
          // successor is retired, and presenting it ends the session.
          expect(await owner_refresh(page)).toBeUndefined();
          expect((await thief_refresh(thiefs.token!)).status).toBe(400);
          expect(await owner_refresh(page)).not.toBeUndefined();
        }
        expect((await thief_refresh(thiefs.token!)).status).toBe(400);
        expect((await page.client()!.auth.getUser()).error).not.toBeNull();
      },
      LONG_CASE_MS,
    );
  });
}
