// The profile read exactly as the page makes it: its own row only, one object or a 406.
import { expect, it } from "vitest";
import { account_service_for_file, email_of } from "./support/account_service.ts";
import {
  PROFILE_COLUMNS,
  call_function,
  page_client,
  read_profile,
  ready_account,
  sign_in,
} from "./support/page_client.ts";

const service = account_service_for_file();

it("gives the caller's own row with the page's columns, and follows its changes", async () => {
  const temporary = await service.createAccount("dora", "support_admin");
  const dora = await sign_in(service, email_of("dora"), temporary);
  const { data, error } = await read_profile(dora);
  expect(error).toBeNull();
  expect(Object.keys(data!)).toEqual(PROFILE_COLUMNS.split(","));
  expect(data).toMatchObject({
    id: dora.user.id,
    email: "dora@snapveil.invalid",
    username: "dora",
    role: "support_admin",
    account_status: "active",
    must_change_password: true,
    terms_accepted_version: 0,
  });
  expect(Number.isNaN(Date.parse(data!.created_at))).toBe(false);

  await call_function(dora.client, "account-action", {
    operation: "change-temporary-password",
    currentPassword: temporary,
    newPassword: "a new password for dora",
  });
  await call_function(dora.client, "account-action", { operation: "accept-terms", termsVersion: 1 });
  const changed = await read_profile(dora);
  expect(changed.data).toMatchObject({ must_change_password: false, terms_accepted_version: 1 });
});

it("answers another account's row as none: 406 for a single object, an empty list otherwise", async () => {
  const erin = await ready_account(service);
  const frank = await ready_account(service);
  const single = await erin.client.from("account_profiles").select(PROFILE_COLUMNS).eq("id", frank.user.id).single();
  expect(single.data).toBeNull();
  expect(single.status).toBe(406);
  expect(single.error?.code).toBe("PGRST116");
  expect(single.error?.message).toBeTruthy();

  const list = await erin.client.from("account_profiles").select(PROFILE_COLUMNS).eq("id", frank.user.id);
  expect(list.error).toBeNull();
  expect(list.data).toEqual([]);

  // Without a filter the caller still sees only itself.
  const all = await erin.client.from("account_profiles").select("id,email");
  expect(all.data).toEqual([{ id: erin.user.id, email: erin.email }]);
});

it("refuses a read without a signed-in user, of an unknown column, or with another filter", async () => {
  const anonymous = await page_client(service).from("account_profiles").select(PROFILE_COLUMNS).eq("id", "x").single();
  expect(anonymous.status).toBe(401);
  expect(anonymous.data).toBeNull();

  const gina = await ready_account(service);
  const unknown = await gina.client.from("account_profiles").select("id,password_hash").eq("id", gina.user.id);
  expect(unknown.status).toBe(400);
  expect(unknown.data).toBeNull();

  const other = await gina.client.from("account_profiles").select("id").neq("id", gina.user.id);
  expect(other.status).toBe(400);
});

it("shows a suspended account its own profile with the status", async () => {
  const hugo = await ready_account(service, "user", "hugo");
  expect((await service.setStatus(hugo.email.split("@")[0], "suspended")).code).toBe(0);
  const { data, status } = await read_profile(hugo);
  expect(status).toBe(200);
  expect(data?.id).toBe(hugo.user.id);
  expect(data?.account_status).toBe("suspended");
});

it("refuses query text that is not UTF-8 and keeps serving", async () => {
  const ivan = await ready_account(service);
  const token = (await ivan.client.auth.getSession()).data.session!.access_token;
  const headers = { apikey: service.anonKey, authorization: `Bearer ${token}` };
  for (const query of ["select=%FF%FE", "select=id&%C0%AF=eq.1", "select=id&id=eq.%80"]) {
    const reply = await fetch(`${service.url}/rest/v1/account_profiles?${query}`, { headers });
    expect(reply.status).toBeLessThan(500);
  }
  expect((await read_profile(ivan)).data?.id).toBe(ivan.user.id);
});
