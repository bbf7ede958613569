// Sign-in, the current user, token refresh with rotation and reuse detection, and sign-out
// of each scope, all through the page's client library.
import { createHmac } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import { AuthApiError } from "@supabase/supabase-js";
import { beforeAll, describe, expect, it } from "vitest";
import { account_service_for_file, email_of } from "./support/account_service.ts";
import {
  call_function,
  page_client,
  read_profile,
  ready_account,
  sign_in,
  type SignedIn,
} from "./support/page_client.ts";

const service = account_service_for_file();

/** The user the service confirms for an access token, asked by a client holding no session. */
async function user_of(token: string) {
  return page_client(service).auth.getUser(token);
}

/** The session an access token was issued for. */
function session_of(accessToken: string): string {
  return JSON.parse(Buffer.from(accessToken.split(".")[1]!, "base64url").toString()).session_id;
}

describe("password sign-in", () => {
  it("gives a session whose user is confirmed and carries the address the bare name maps to", async () => {
    const temporary = await service.createAccount("alice");
    const client = page_client(service);
    const { data, error } = await client.auth.signInWithPassword({
      email: "alice@snapveil.invalid",
      password: temporary,
    });
    expect(error).toBeNull();
    expect(data.user?.email).toBe("alice@snapveil.invalid");
    expect(data.user?.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(data.user?.email_confirmed_at).toBeTruthy();
    expect(data.session?.refresh_token).toBeTruthy();
    expect(data.session?.expires_at).toBeGreaterThan(Date.now() / 1000);
    // The client stored the session and reads it back.
    const stored = await client.auth.getSession();
    expect(stored.data.session?.access_token).toBe(data.session?.access_token);
  });

  it.each([
    ["a wrong password", "alice", "not the password at all"],
    ["an unknown account", "nobody", "whatever password"],
  ])("refuses %s with the library's ordinary error", async (_case, username, password) => {
    const { data, error } = await page_client(service).auth.signInWithPassword({ email: email_of(username), password });
    expect(data.session).toBeNull();
    expect(error).toBeInstanceOf(AuthApiError);
    expect(error?.status).toBe(400);
    expect(error?.message).toBe("Invalid login credentials");
    expect(error?.code).toBe("invalid_credentials");
  });

  it("refuses a suspended account with its status and lets it in again once active", async () => {
    const temporary = await service.createAccount("bruno");
    expect((await service.setStatus("bruno", "suspended")).code).toBe(0);
    const { error } = await page_client(service).auth.signInWithPassword({
      email: email_of("bruno"),
      password: temporary,
    });
    expect(error?.message).toBe("This Snapveil account is suspended. Contact the Global Admin.");
    expect((await service.setStatus("bruno", "active")).code).toBe(0);
    await sign_in(service, email_of("bruno"), temporary);
  });

  it.each(["suspended", "closed"] as const)(
    "lets a %s account read only its own status, also after a refresh, until it is reactivated, which ends its sessions",
    async (status) => {
      const held = await ready_account(service, "user", status);
      const { access_token, refresh_token } = (await held.client.auth.getSession()).data.session!;
      const other = await sign_in(service, held.email, held.password);
      expect((await service.setStatus(held.email.split("@")[0], status)).code).toBe(0);
      const message = `This Snapveil account is ${status}. Contact the Global Admin.`;

      expect((await user_of(access_token)).data.user?.id).toBe(held.user.id);
      const profile = await read_profile(held);
      expect(profile.error).toBeNull();
      expect(profile.data?.account_status).toBe(status);
      const refused = await call_function(held.client, "client-config");
      expect(refused).toEqual({ status: 403, data: { error: message } });
      // The session is renewed, so that the page keeps it and can show why the account is
      // blocked; the renewed token reaches no more than the old one.
      const renewed = await other.client.auth.refreshSession();
      expect(renewed.error).toBeNull();
      expect((await read_profile(other)).data?.account_status).toBe(status);
      expect(await call_function(other.client, "client-config")).toEqual({ status: 403, data: { error: message } });

      expect((await service.setStatus(held.email.split("@")[0], "active")).code).toBe(0);
      const ended = await user_of(access_token);
      expect(ended.data.user).toBeNull();
      expect(ended.error).toBeTruthy();
      expect((await read_profile(held)).status).toBe(401);
      expect((await read_profile(other)).status).toBe(401);
      for (const token of [refresh_token, renewed.data.session!.refresh_token]) {
        expect((await page_client(service).auth.refreshSession({ refresh_token: token })).error?.status).toBe(400);
      }
      await sign_in(service, held.email, held.password);
    },
  );
});

describe("current user", () => {
  let holder: SignedIn;
  beforeAll(async () => {
    holder = await ready_account(service);
  });

  it("is confirmed by the service for a live session and refused without one", async () => {
    const signed = await ready_account(service);
    const { data, error } = await signed.client.auth.getUser();
    expect(error).toBeNull();
    expect(data.user?.id).toBe(signed.user.id);
    expect(data.user?.email).toBe(signed.email);

    const anonymous = await page_client(service).auth.getUser();
    expect(anonymous.data.user).toBeNull();
    expect(anonymous.error).toBeTruthy();
  });

  it.each([
    ["a forged signature", (token: string) => token.slice(0, -4) + (token.endsWith("AAAA") ? "BBBB" : "AAAA")],
    [
      "alg none",
      (token: string) => {
        const [, claims] = token.split(".");
        const header = Buffer.from(JSON.stringify({ alg: "none", typ: "JWT" })).toString("base64url");
        return `${header}.${claims}.`;
      },
    ],
    ["the anonymous key", () => service.anonKey],
    ["a truncated token", (token: string) => token.slice(0, 40)],
  ])("refuses an access token with %s", async (_case, mutate) => {
    const { data } = await holder.client.auth.getSession();
    const { data: user, error } = await user_of(mutate(data.session!.access_token));
    expect(user.user).toBeNull();
    expect(error?.status).toBe(401);
  });
  describe("tokens signed with the service's own secret", () => {
    // Signed correctly, so only the claims decide: the service must check each of them.
    function mint(changes: Record<string, unknown>, token: string): string {
      const secret = readFileSync(path.join(service.dataDir, "signing-secret"), "utf8").trim();
      const [header, claims] = token.split(".");
      const changed = { ...JSON.parse(Buffer.from(claims, "base64url").toString()), ...changes };
      const body = `${header}.${Buffer.from(JSON.stringify(changed)).toString("base64url")}`;
      return `${body}.${createHmac("sha256", secret).update(body).digest("base64url")}`;
    }
    const now = () => Math.floor(Date.now() / 1000);

    it("accepts the claims the service issued, signed again", async () => {
      const token = (await holder.client.auth.getSession()).data.session!.access_token;
      expect((await user_of(mint({}, token))).data.user?.id).toBe(holder.user.id);
    });

    it.each([
      ["expired", () => ({ exp: now() - 5 })],
      ["without an expiry", () => ({ exp: undefined })],
      ["for another audience", () => ({ aud: "somebody-else" })],
      ["with the service role", () => ({ role: "service_role" })],
      ["with an unknown session", () => ({ session_id: "00000000-0000-4000-8000-000000000000" })],
      ["of an unknown account", () => ({ sub: "00000000-0000-4000-8000-000000000000" })],
    ])("refuses one %s", async (_case, changes) => {
      const token = (await holder.client.auth.getSession()).data.session!.access_token;
      const { data, error } = await user_of(mint(changes(), token));
      expect(data.user).toBeNull();
      expect(error).toBeTruthy();
    });
  });
});

describe("token refresh", () => {
  it("rotates the refresh token, and a reused one ends the whole session", async () => {
    const signed = await ready_account(service);
    const first = (await signed.client.auth.getSession()).data.session!;

    const refreshed = await signed.client.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    const second = refreshed.data.session!;
    expect(second.refresh_token).not.toBe(first.refresh_token);
    expect(second.user.id).toBe(signed.user.id);
    expect((await user_of(second.access_token)).error).toBeNull();
    const third = (await signed.client.auth.refreshSession()).data.session!;

    // The token rotated two uses ago comes back, as an intruder who copied it would send it.
    const intruder = page_client(service);
    const reuse = await intruder.auth.refreshSession({ refresh_token: first.refresh_token });
    expect(reuse.data.session).toBeNull();
    expect(reuse.error?.message).toBe("Invalid Refresh Token: Already Used");

    // The family is revoked: the newest refresh token and the session's access token are dead.
    const after = await page_client(service).auth.refreshSession({ refresh_token: third.refresh_token });
    expect(after.error).toBeTruthy();
    expect((await user_of(third.access_token)).data.user).toBeNull();
    // Another session of the same account is untouched.
    const other = await sign_in(service, signed.email, signed.password);
    expect((await other.client.auth.getUser()).error).toBeNull();
  });

  it("gives a refresh sent again moments later, as the library retries one whose answer was lost, a successor in the same session", async () => {
    const signed = await ready_account(service);
    const token = (await signed.client.auth.getSession()).data.session!.refresh_token;
    // The answer that got lost: the service rotated the token, the client never heard.
    const lost = await page_client(service).auth.refreshSession({ refresh_token: token });
    expect(lost.error).toBeNull();

    // The library sends the very token again (what it sends on a retry after a 502, 503 or 504).
    const retried = await signed.client.auth.refreshSession();
    expect(retried.error).toBeNull();
    const session = retried.data.session!;
    expect(session.refresh_token).not.toBe(lost.data.session!.refresh_token);
    expect(session_of(session.access_token)).toBe(session_of(lost.data.session!.access_token));
    // The client goes on with it; the successor that got lost is retired.
    expect((await signed.client.auth.refreshSession()).error).toBeNull();
    const stale = await page_client(service).auth.refreshSession({
      refresh_token: lost.data.session!.refresh_token,
    });
    expect(stale.error?.message).toBe("Invalid Refresh Token: Already Used");
  });

  it("answers a token sent several times at once with successors in one session, of which one goes on", async () => {
    const signed = await ready_account(service);
    const token = (await signed.client.auth.getSession()).data.session!.refresh_token;
    const replies = await Promise.all(
      Array.from({ length: 6 }, () => page_client(service).auth.refreshSession({ refresh_token: token })),
    );
    expect(replies.filter((r) => r.error === null)).toHaveLength(6);
    const sessions = new Set(replies.map((r) => session_of(r.data.session!.access_token)));
    expect(sessions.size).toBe(1);
    const wentOn = await Promise.all(
      replies.map((r) => page_client(service).auth.refreshSession({ refresh_token: r.data.session!.refresh_token })),
    );
    expect(wentOn.filter((r) => r.error === null).length).toBeLessThanOrEqual(1);
  });

  it("refuses an unknown refresh token", async () => {
    const { error } = await page_client(service).auth.refreshSession({ refresh_token: "x".repeat(43) });
    expect(error?.status).toBe(400);
    expect(error?.message).toBe("Invalid Refresh Token: Refresh Token Not Found");
  });
});

describe("sign-out", () => {
  async function three_sessions() {
    const first = await ready_account(service);
    const second = await sign_in(service, first.email, first.password);
    const third = await sign_in(service, first.email, first.password);
    return [first, second, third];
  }
  const live = async (client: ReturnType<typeof page_client>) => (await client.auth.getUser()).error === null;

  it("local ends this session only and clears the stored one", async () => {
    const [a, b] = await three_sessions();
    const token = (await a.client.auth.getSession()).data.session!.access_token;
    expect((await a.client.auth.signOut({ scope: "local" })).error).toBeNull();
    expect((await a.client.auth.getSession()).data.session).toBeNull();
    expect((await user_of(token)).data.user).toBeNull();
    expect(await live(b.client)).toBe(true);
  });

  it("others ends the other sessions and keeps this one", async () => {
    const [a, b, c] = await three_sessions();
    const refresh = (await b.client.auth.getSession()).data.session!.refresh_token;
    expect((await a.client.auth.signOut({ scope: "others" })).error).toBeNull();
    expect(await live(a.client)).toBe(true);
    expect(await live(b.client)).toBe(false);
    expect(await live(c.client)).toBe(false);
    expect((await page_client(service).auth.refreshSession({ refresh_token: refresh })).error).toBeTruthy();
  });

  it("global, the default, ends every session of the account", async () => {
    const [a, b, c] = await three_sessions();
    const token = (await a.client.auth.getSession()).data.session!.access_token;
    expect((await a.client.auth.signOut()).error).toBeNull();
    expect((await user_of(token)).data.user).toBeNull();
    expect(await live(b.client)).toBe(false);
    expect(await live(c.client)).toBe(false);
    // Signing in again starts afresh.
    const again = await sign_in(service, a.email, a.password);
    expect(await live(again.client)).toBe(true);
  });
});

it("writes no password or token into its output", async () => {
  const signed = await ready_account(service);
  const session = (await signed.client.auth.getSession()).data.session!;
  await page_client(service).auth.signInWithPassword({ email: signed.email, password: "wrong guess 12345" });
  const output = service.output();
  for (const secret of [
    signed.password,
    "wrong guess 12345",
    session.access_token,
    session.refresh_token,
    service.admin.password,
  ]) {
    expect(output).not.toContain(secret);
  }
});
