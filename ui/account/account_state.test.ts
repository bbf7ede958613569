// Account state paths the real account service cannot produce: an account whose e-mail
// address is not confirmed, and the browser preview. The client is a stand-in.
import { describe, expect, it, vi } from "vitest";
import type { AccountClient } from "./account_client";
import { access_required, create_account_store, EMAIL_NOT_CONFIRMED } from "./account_state";

function stand_in_client(user: { id: string; email: string; email_confirmed_at: string | null }) {
  const listeners: Array<(event: string, session: unknown) => void> = [];
  let stored: unknown = null;
  const announce = (event: string) => listeners.forEach((listener) => listener(event, stored));
  const auth = {
    getSession: vi.fn(async () => ({ data: { session: stored }, error: null })),
    getUser: vi.fn(async () => ({ data: { user: stored ? user : null }, error: null })),
    onAuthStateChange: vi.fn((listener: (event: string, session: unknown) => void) => {
      listeners.push(listener);
      return { data: { subscription: { unsubscribe: () => undefined } } };
    }),
    signInWithPassword: vi.fn(async () => {
      stored = { user };
      announce("SIGNED_IN");
      return { data: { user, session: stored }, error: null };
    }),
    signOut: vi.fn(async () => {
      stored = null;
      announce("SIGNED_OUT");
      return { error: null };
    }),
  };
  return { client: { auth } as unknown as AccountClient, auth, stored: () => stored };
}

describe("create_account_store", () => {
  it("signs an unconfirmed account out again before anything verifies it", async () => {
    const fake = stand_in_client({ id: "u1", email: "eve@snapveil.invalid", email_confirmed_at: null });
    const store = create_account_store(true, () => fake.client);
    store.start();
    await vi.waitFor(() => expect(store.values().loading).toBe(false));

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
    await vi.waitFor(() => expect(store.values().loading).toBe(false));
    expect(store.values()).toMatchObject({ user: null, error: "" });
  });
});
