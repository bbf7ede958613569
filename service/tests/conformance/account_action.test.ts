// account-action: replacing the temporary password and accepting the terms, with the
// service's own checks of every field.
import { beforeAll, describe, expect, it } from "vitest";
import { account_service_for_file, email_of } from "./support/account_service.ts";
import { call_function, page_client, read_profile, ready_account, sign_in } from "./support/page_client.ts";

const service = account_service_for_file();

let fresh = 0;
async function newcomer() {
  const username = `newcomer${++fresh}`;
  const temporary = await service.createAccount(username);
  return { temporary, ...(await sign_in(service, email_of(username), temporary)) };
}

describe("change-temporary-password", () => {
  it("replaces the temporary password, clears the flag and ends the other sessions", async () => {
    const signed = await newcomer();
    const other = await sign_in(service, signed.email, signed.temporary);
    const reply = await call_function(signed.client, "account-action", {
      operation: "change-temporary-password",
      currentPassword: signed.temporary,
      newPassword: "twelve chars",
    });
    expect(reply).toEqual({ status: 200, data: { ok: true } });
    expect((await read_profile(signed)).data?.must_change_password).toBe(false);
    expect((await other.client.auth.getUser()).data.user).toBeNull();
    const old = await page_client(service).auth.signInWithPassword({ email: signed.email, password: signed.temporary });
    expect(old.error?.message).toBe("Invalid login credentials");
    await sign_in(service, signed.email, "twelve chars");

    const again = await call_function(signed.client, "account-action", {
      operation: "change-temporary-password",
      currentPassword: "twelve chars",
      newPassword: "another new password",
    });
    expect(again.status).toBe(400);
    expect(again.data.error).toBe("This account has no temporary password to replace.");
  });

  it("counts the new password's length in UTF-16 code units", async () => {
    const signed = await newcomer();
    // 64 characters outside the basic plane are 128 code units: the most allowed.
    const reply = await call_function(signed.client, "account-action", {
      operation: "change-temporary-password",
      currentPassword: signed.temporary,
      newPassword: "😀".repeat(64),
    });
    expect(reply.status).toBe(200);
    await sign_in(service, signed.email, "😀".repeat(64));
  });

  describe("refusals", () => {
    // Every refusal changes nothing, so one account with its temporary password serves them all.
    let signed: Awaited<ReturnType<typeof newcomer>>;
    beforeAll(async () => {
      signed = await newcomer();
    });

    it.each([
      ["a new password of 11 characters", { newPassword: "eleven char" }],
      ["a new password of 129 code units", { newPassword: "a" + "😀".repeat(64) }],
      ["the temporary password again", { newPassword: "<temporary>" }],
      ["a wrong temporary password", { currentPassword: "not the temporary one" }],
      ["a missing new password", { newPassword: undefined }],
      ["a new password that is not text", { newPassword: 123456789012345 }],
      ["a missing current password", { currentPassword: undefined }],
    ])("refuses %s", async (_case, change) => {
      const body: Record<string, unknown> = {
        operation: "change-temporary-password",
        currentPassword: signed.temporary,
        newPassword: "a perfectly good password",
        ...change,
      };
      if (body.newPassword === "<temporary>") body.newPassword = signed.temporary;
      const reply = await call_function(signed.client, "account-action", body);
      expect(reply.status).toBe(400);
      expect(typeof reply.data.error).toBe("string");
      expect((await read_profile(signed)).data?.must_change_password).toBe(true);
    });

    it("leaves the temporary password in place", async () => {
      await sign_in(service, signed.email, signed.temporary);
    });
  });
});

describe("accept-terms", () => {
  it("records version 1 (the current one)", async () => {
    const signed = await newcomer();
    const reply = await call_function(signed.client, "account-action", { operation: "accept-terms", termsVersion: 1 });
    expect(reply.status).toBe(200);
    expect(reply.data.ok).toBe(true);
    expect((await read_profile(signed)).data?.terms_accepted_version).toBe(1);
  });

  describe("refusals", () => {
    let signed: Awaited<ReturnType<typeof newcomer>>;
    beforeAll(async () => {
      signed = await newcomer();
    });

    it.each([
      ["a version above the current one", 2],
      ["version 0", 0],
      ["a version given as text", "1"],
      ["a fractional version", 1.5],
      ["a missing version", undefined],
      ["a huge version", 2 ** 64],
    ])("refuses %s", async (_case, termsVersion) => {
      const reply = await call_function(signed.client, "account-action", { operation: "accept-terms", termsVersion });
      expect(reply.status).toBe(400);
      expect(typeof reply.data.error).toBe("string");
      expect((await read_profile(signed)).data?.terms_accepted_version).toBe(0);
    });
  });
});

it("refuses an unknown operation, a body that is not an object and a call without sign-in", async () => {
  const signed = await ready_account(service);
  const unknown = await call_function(signed.client, "account-action", { operation: "delete-everything" });
  expect(unknown).toEqual({ status: 400, data: { error: "Unknown operation." } });
  const missing = await call_function(signed.client, "account-action", {});
  expect(missing.status).toBe(400);

  const list = await fetch(`${service.url}/functions/v1/account-action`, {
    method: "POST",
    headers: {
      apikey: service.anonKey,
      authorization: `Bearer ${(await signed.client.auth.getSession()).data.session!.access_token}`,
      "content-type": "application/json",
    },
    body: "[1, 2, 3]",
  });
  expect(list.status).toBe(400);
  expect((await list.json()).error).toBeTruthy();

  const anonymous = await call_function(page_client(service), "account-action", {
    operation: "accept-terms",
    termsVersion: 1,
  });
  expect(anonymous.status).toBe(401);
  expect(typeof anonymous.data.error).toBe("string");
});
