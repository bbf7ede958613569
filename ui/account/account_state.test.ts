// Account state paths the real account service cannot produce, or not at will: an account
// whose e-mail address is not confirmed, the browser preview, a session renewed while it is
// restored, another account signed in while the service was out of reach, requests that
// reached no service however the engine worded it, and a sign-out while the service is away.
// The client is a stand-in.
import { AuthApiError, AuthRetryableFetchError } from "@supabase/supabase-js";
import { describe, expect, it, vi } from "vitest";
import {
  fetch_account_profile,
  SERVICE_NOT_REACHED,
  SERVICE_UNREACHABLE,
  ServiceNotReachedError,
  type AccountClient,
  type AccountProfile,
} from "./account_client";
import {
  access_required,
  create_account_store,
  EMAIL_NOT_CONFIRMED,
  RETRY_LONGEST_MS,
  SIGN_OUT_FALLBACK,
  type AccountValues,
} from "./account_state";
import { wait_for } from "../testing/wait_for";

vi.mock("./account_client", async (original) => ({
  ...(await original<typeof import("./account_client")>()),
  fetch_account_profile: vi.fn(),
}));

function stand_in_client(
  user: { id: string; email: string; email_confirmed_at: string | null },
  { renewedAtRestore = false, signedIn = false } = {},
) {
  const listeners: Array<(event: string, session: unknown) => void> = [];
  let stored: unknown = renewedAtRestore || signedIn ? { user } : null;
  const announce = (event: string) => listeners.forEach((listener) => listener(event, stored));
  const auth = {
    getSession: vi.fn(async () => {
      // The library renews a run-out access token while it restores, and says so.
      await Promise.resolve();
      if (renewedAtRestore) announce("TOKEN_REFRESHED");
      return { data: { session: stored }, error: null };
    }),
    getUser: vi.fn(async () => ({ data: { user: (stored as { user?: unknown } | null)?.user ?? null }, error: null })),
    onAuthStateChange: vi.fn((listener: (event: string, session: unknown) => void) => {
      listeners.push(listener);
      return { data: { subscription: { unsubscribe: () => undefined } } };
    }),
    signInWithPassword: vi.fn(async ({ email }: { email: string }) => {
      const signedIn = email === user.email ? user : { ...user, id: email, email };
      stored = { user: signedIn };
      announce("SIGNED_IN");
      return { data: { user: signedIn, session: stored }, error: null };
    }),
    signOut: vi.fn(async () => {
      stored = null;
      announce("SIGNED_OUT");
      return { error: null };
    }),
  };
  return { client: { auth } as unknown as AccountClient, auth, stored: () => stored, announce };
}

describe("create_account_store", () => {
  it("signs an unconfirmed account out again before anything verifies it", async () => {
    const fake = stand_in_client({ id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: null });
    const store = create_account_store(true, () => fake.client);
    store.start();
    await wait_for(() => expect(store.values().loading).toBe(false));

    await expect(store.operations.signIn("eve", "temporary-password")).rejects.toThrow(EMAIL_NOT_CONFIRMED);
    expect(fake.auth.signOut).toHaveBeenCalled();
    expect(fake.stored()).toBeNull();
    expect(store.values()).toMatchObject({ user: null, profile: null, loading: false, error: EMAIL_NOT_CONFIRMED });
    expect(access_required(true, store.values())).toBe(true);
  });

  it("restores nothing in the browser preview and keeps the gate down", async () => {
    const fake = stand_in_client({ id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: "2026-01-01" });
    const store = create_account_store(false, () => fake.client);
    expect(store.values().loading).toBe(false);
    store.start();
    expect(fake.auth.getSession).not.toHaveBeenCalled();
    expect(fake.auth.onAuthStateChange).not.toHaveBeenCalled();
    expect(access_required(false, store.values())).toBe(false);
  });

  it("keeps the gate up while the desktop restore runs, also when restarted as strict mode does", async () => {
    const fake = stand_in_client({ id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: "2026-01-01" });
    const store = create_account_store(true, () => fake.client);
    expect(access_required(true, store.values())).toBe(true);
    store.start()();
    store.start();
    await wait_for(() => expect(store.values().loading).toBe(false));
    expect(store.values()).toMatchObject({ user: null, error: "" });
  });

  it("ends the restore of a suspended account's renewed session with its status, and holds it", async () => {
    const suspended = "This Snapveil account is suspended. Contact the Global Admin.";
    vi.mocked(fetch_account_profile)
      .mockClear()
      .mockResolvedValue({ id: "u1", accountStatus: "suspended" } as AccountProfile);
    const fake = stand_in_client(
      { id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: "2026-01-01" },
      { renewedAtRestore: true },
    );
    const store = create_account_store(true, () => fake.client);
    const afterRestore: AccountValues[] = [];
    store.subscribe(() => {
      if (afterRestore.length || !store.values().loading) afterRestore.push(store.values());
    });
    store.start();
    await wait_for(() => expect(store.values().loading).toBe(false));
    // Both verifications, the restore's and the renewal's, have answered.
    await wait_for(() => expect(fetch_account_profile).toHaveBeenCalledTimes(2));
    await new Promise((settled) => setTimeout(settled));
    for (const values of afterRestore) expect(values).toMatchObject({ profile: null, error: suspended });
    expect(access_required(true, store.values())).toBe(true);
  });

  it("keeps a suspended account's message while the library's next report of its session is verified", async () => {
    const suspended = "This Snapveil account is suspended. Contact the Global Admin.";
    const profile = (accountStatus: string) =>
      ({ id: "u1", accountStatus, mustChangePassword: false, termsAcceptedVersion: 1 }) as AccountProfile;
    vi.mocked(fetch_account_profile).mockReset().mockResolvedValue(profile("suspended"));
    const fake = stand_in_client(
      { id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: "2026-01-01" },
      { signedIn: true },
    );
    const store = create_account_store(true, () => fake.client);
    store.start();
    await wait_for(() => expect(store.values()).toMatchObject({ loading: false, profile: null, error: suspended }));

    // The account is reactivated before the second answer: only that answer takes the message away.
    let answer: (profile: AccountProfile) => void = () => undefined;
    vi.mocked(fetch_account_profile).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const seen: AccountValues[] = [];
    store.subscribe(() => seen.push(store.values()));
    fake.announce("SIGNED_IN");
    await wait_for(() => expect(fetch_account_profile).toHaveBeenCalledTimes(2));
    expect(seen.length).toBeGreaterThan(0);
    for (const values of seen) expect(values).toMatchObject({ user: { id: "u1" }, profile: null, error: suspended });

    answer(profile("active"));
    await wait_for(() => expect(store.values().profile?.accountStatus).toBe("active"));
    expect(store.values().error).toBe("");
  });

  it("ends with the account signed in last, after a sign-out and another sign-in while the service was out of reach", async () => {
    vi.useFakeTimers();
    try {
      let reachable = false;
      const fake = stand_in_client(
        { id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: "2026-01-01" },
        { signedIn: true },
      );
      vi.mocked(fetch_account_profile)
        .mockReset()
        .mockImplementation(async () => {
          if (!reachable) throw new ServiceNotReachedError();
          const { user } = fake.stored() as { user: { id: string } };
          return {
            id: user.id,
            accountStatus: "active",
            mustChangePassword: false,
            termsAcceptedVersion: 1,
          } as AccountProfile;
        });
      const store = create_account_store(true, () => fake.client);
      store.start();
      await wait_for(() => expect(store.values()).toMatchObject({ loading: false, error: SERVICE_UNREACHABLE }));

      reachable = true;
      await store.operations.signOut();
      await store.operations.signIn("bob", "a-long-password-1");
      await vi.advanceTimersByTimeAsync(RETRY_LONGEST_MS * 4);
      expect(store.values()).toMatchObject({ user: { id: "bob@snapveil.invalid" }, error: "" });
      expect(store.values().profile?.id).toBe("bob@snapveil.invalid");
    } finally {
      vi.useRealTimers();
    }
  });

  const eve = { id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: "2026-01-01" };
  const openProfile = { id: "u1", accountStatus: "active", mustChangePassword: false, termsAcceptedVersion: 1 };

  it.each([
    ["WebKit's words", new AuthRetryableFetchError("Load failed", 0)],
    ["Chromium's words", new AuthRetryableFetchError("Failed to fetch", 0)],
    ["a gateway's answer that the service is unavailable", new AuthRetryableFetchError("{}", 504)],
  ])("says in its own words that a sign-in reached no service, given %s", async (_, unreachable) => {
    const fake = stand_in_client(eve);
    fake.auth.signInWithPassword.mockResolvedValueOnce({
      data: { user: null, session: null },
      error: unreachable,
    } as never);
    const store = create_account_store(true, () => fake.client);
    const stop = store.start();
    await wait_for(() => expect(store.values().loading).toBe(false));

    await expect(store.operations.signIn("eve", "a-long-password-1")).rejects.toThrow(SERVICE_NOT_REACHED);
    expect(store.values()).toMatchObject({ user: null, loading: false, error: SERVICE_NOT_REACHED });
    stop();
  });

  it("keeps the gate's own message when a sign-in's verification reaches no service", async () => {
    vi.mocked(fetch_account_profile).mockReset().mockRejectedValue(new ServiceNotReachedError());
    const fake = stand_in_client(eve);
    const store = create_account_store(true, () => fake.client);
    const stop = store.start();
    await wait_for(() => expect(store.values().loading).toBe(false));

    await expect(store.operations.signIn("eve", "a-long-password-1")).rejects.toThrow(SERVICE_UNREACHABLE);
    expect(store.values()).toMatchObject({ user: { id: "u1" }, profile: null, error: SERVICE_UNREACHABLE });
    stop();
  });

  it.each([
    ["reaches no service", new AuthRetryableFetchError("Load failed", 0), SERVICE_NOT_REACHED],
    ["is answered 503", new AuthRetryableFetchError("{}", 503), SERVICE_NOT_REACHED],
    ["runs out of time", new ServiceNotReachedError(), SERVICE_NOT_REACHED],
    [
      "is answered 500",
      new AuthApiError("The session could not be ended.", 500, undefined),
      "The session could not be ended.",
    ],
    ["fails without words", new AuthApiError("", 500, undefined), SIGN_OUT_FALLBACK],
  ])(
    "keeps the account, its workspace and the words of a sign-out that %s, whatever reads succeed after it, until a sign-out succeeds",
    async (_, refusal, words) => {
      vi.useFakeTimers();
      try {
        vi.mocked(fetch_account_profile)
          .mockReset()
          .mockResolvedValue(openProfile as AccountProfile);
        const fake = stand_in_client(eve, { signedIn: true });
        const store = create_account_store(true, () => fake.client);
        const stop = store.start();
        await wait_for(() => expect(store.values()).toMatchObject({ loading: false, profile: { id: "u1" } }));

        fake.auth.signOut.mockResolvedValueOnce({ error: refusal } as never);
        await expect(store.operations.signOut()).rejects.toThrow(words);
        // The library reports the session again (a renewal, the window shown), the account is
        // verified again, and the gate's waits for a service out of reach all pass.
        fake.announce("TOKEN_REFRESHED");
        fake.announce("SIGNED_IN");
        await vi.advanceTimersByTimeAsync(RETRY_LONGEST_MS * 4);
        expect(fetch_account_profile).toHaveBeenCalledTimes(3);
        expect(store.values()).toMatchObject({
          user: { id: "u1" },
          profile: { id: "u1" },
          loading: false,
          error: words,
        });
        expect(fake.stored()).not.toBeNull();

        // A verification that fails meanwhile raises the gate and still says the sign-out failed.
        vi.mocked(fetch_account_profile).mockRejectedValueOnce(
          new Error("Could not verify account access with the Snapveil service."),
        );
        fake.announce("SIGNED_IN");
        await vi.advanceTimersByTimeAsync(0);
        expect(store.values()).toMatchObject({ user: { id: "u1" }, profile: null, error: words });

        // The next attempt's words replace them; one that succeeds ends them.
        fake.auth.signOut.mockResolvedValueOnce({ error: new AuthApiError("Still busy.", 500, undefined) } as never);
        await expect(store.operations.signOut()).rejects.toThrow("Still busy.");
        expect(store.values().error).toBe("Still busy.");
        await store.operations.signOut();
        await vi.advanceTimersByTimeAsync(0);
        expect(store.values()).toMatchObject({ user: null, profile: null, loading: false, error: "" });
        expect(fake.stored()).toBeNull();
        stop();
      } finally {
        vi.useRealTimers();
      }
    },
  );
});
