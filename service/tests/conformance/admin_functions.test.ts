// admin-users and the admin-platform dispatcher: who may call what, the account changes and
// their guards, and the refusals of unknown functions and operations.
import { beforeAll, describe, expect, it } from "vitest";
import { account_service_for_file, email_of, type Role } from "./support/account_service.ts";
import {
  call_function,
  page_client,
  read_profile,
  ready_account,
  sign_in,
  type SignedIn,
} from "./support/page_client.ts";

const service = account_service_for_file();
const as: Partial<Record<Role, SignedIn>> = {};

beforeAll(async () => {
  for (const role of ["user", "read_only_admin", "support_admin", "global_admin"] as const) {
    as[role] = await ready_account(service, role, role.replaceAll("_", "-"));
  }
});

const idOf = (signed: SignedIn) => signed.user.id;

describe("who may call what", () => {
  // [caller, function, body, allowed]
  const table: [Role, string, Record<string, unknown>, boolean][] = [
    ["user", "admin-users", { operation: "list" }, false],
    ["read_only_admin", "admin-users", { operation: "list" }, true],
    ["support_admin", "admin-users", { operation: "list" }, true],
    ["global_admin", "admin-users", { operation: "list" }, true],
    ["read_only_admin", "admin-users", { operation: "create", username: "nope-a" }, false],
    ["support_admin", "admin-users", { operation: "create", username: "nope-b" }, false],
    ["user", "admin-platform", { operation: "users.list" }, false],
    ["read_only_admin", "admin-platform", { operation: "users.list" }, true],
    ["support_admin", "admin-platform", { operation: "users.list" }, true],
    ["read_only_admin", "admin-platform", { operation: "users.create", username: "nope-c" }, false],
    ["read_only_admin", "admin-platform", { operation: "policies.update" }, false],
    ["support_admin", "admin-platform", { operation: "privacy.update" }, false],
    ["user", "admin-platform", { operation: "support.update" }, false],
    ["user", "admin-platform", { operation: "audit.list" }, false],
  ];
  it.each(table)("%s calling %s %o: allowed %s", async (role, name, body, allowed) => {
    const reply = await call_function(as[role]!.client, name, body);
    if (allowed) {
      expect(reply.status).toBe(200);
    } else {
      expect(reply).toEqual({ status: 403, data: { error: "You do not have permission for this operation." } });
    }
  });

  it("lists accounts without secrets, with recent activity for admin-users", async () => {
    const { data } = await call_function(as.read_only_admin!.client, "admin-users", { operation: "list" });
    const emails = data.users.map((u: { email: string }) => u.email);
    expect(emails).toContain(as.user!.email);
    expect(Array.isArray(data.activity)).toBe(true);
    const text = JSON.stringify(data);
    expect(text).not.toMatch(/argon2|password_hash|refresh/i);
    expect(text).not.toContain(as.user!.password);
  });

  it("refuses everything to a suspended account and to a caller without sign-in", async () => {
    const suspended = await ready_account(service, "user", "suspended");
    const token = (await suspended.client.auth.getSession()).data.session!.access_token;
    expect((await service.setStatus(suspended.email.split("@")[0], "suspended")).code).toBe(0);
    for (const [name, body] of [
      ["client-config", {}],
      ["user-requests", { operation: "list-my-requests" }],
      ["admin-users", { operation: "list" }],
    ] as const) {
      const refused = await fetch(`${service.url}/functions/v1/${name}`, {
        method: "POST",
        headers: { apikey: service.anonKey, authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: JSON.stringify(body),
      });
      expect(refused.status).toBe(403);
      expect((await refused.json()).error).toBe("This Snapveil account is suspended. Contact the Global Admin.");
      const anonymous = await call_function(page_client(service), name, body);
      expect(anonymous.status).toBe(401);
    }
  });

  it("answers an unknown function with 404 and an unknown operation with 400", async () => {
    expect(await call_function(as.global_admin!.client, "delete-all-accounts", {})).toEqual({
      status: 404,
      data: { error: "Unknown function." },
    });
    expect(await call_function(as.global_admin!.client, "admin-platform", { operation: "users.drop" })).toEqual({
      status: 400,
      data: { error: "Unknown operation." },
    });
    expect((await call_function(as.global_admin!.client, "admin-users", {})).status).toBe(400);
  });
});

describe("account changes", () => {
  it("creates a confirmed account that signs in with its temporary password under the sign-in domain", async () => {
    const { status, data } = await call_function(as.global_admin!.client, "admin-users", {
      operation: "create",
      username: "Made-By-Admin",
      role: "support_admin",
    });
    expect(status).toBe(200);
    expect(data.user).toMatchObject({
      email: "made-by-admin@snapveil.invalid",
      role: "support_admin",
      mustChangePassword: true,
    });
    expect(data.temporaryPassword.length).toBeGreaterThanOrEqual(16);
    const made = await sign_in(service, email_of("made-by-admin"), data.temporaryPassword);
    expect(made.user.email_confirmed_at).toBeTruthy();
    expect((await read_profile(made)).data?.role).toBe("support_admin");

    const twice = await call_function(as.global_admin!.client, "admin-platform", {
      operation: "users.create",
      username: "made-by-admin",
    });
    expect(twice.status).toBe(409);
    for (const bad of [
      { username: "" },
      { username: "has space" },
      { username: "x", role: "owner" },
      { username: 5 },
    ]) {
      const refused = await call_function(as.global_admin!.client, "admin-users", { operation: "create", ...bad });
      expect(refused.status).toBe(400);
    }
  });

  it("resets a password: the old one and the old sessions end, the new one must be changed", async () => {
    const target = await ready_account(service);
    const { status, data } = await call_function(as.global_admin!.client, "admin-users", {
      operation: "reset-password",
      userId: idOf(target),
    });
    expect(status).toBe(200);
    expect((await target.client.auth.getUser()).data.user).toBeNull();
    const old = await page_client(service).auth.signInWithPassword({ email: target.email, password: target.password });
    expect(old.error?.message).toBe("Invalid login credentials");
    const renewed = await sign_in(service, target.email, data.temporaryPassword);
    expect((await read_profile(renewed)).data?.must_change_password).toBe(true);
  });

  it("suspends and reactivates an account", async () => {
    const target = await ready_account(service);
    const admin = as.global_admin!.client;
    expect(
      (
        await call_function(admin, "admin-users", {
          operation: "set-status",
          userId: idOf(target),
          status: "suspended",
        })
      ).status,
    ).toBe(200);
    expect((await target.client.auth.getUser()).data.user?.id).toBe(idOf(target));
    const refused = await page_client(service).auth.signInWithPassword({
      email: target.email,
      password: target.password,
    });
    expect(refused.error?.message).toBe("This Snapveil account is suspended. Contact the Global Admin.");
    expect(
      (
        await call_function(admin, "admin-platform", {
          operation: "users.set-status",
          userId: idOf(target),
          status: "active",
        })
      ).status,
    ).toBe(200);
    expect((await target.client.auth.getUser()).data.user).toBeNull();
    await sign_in(service, target.email, target.password);
  });

  it.each([
    ["an unknown status", { status: "banned" }],
    ["an unknown account", { userId: "00000000-0000-0000-0000-000000000000" }, 404],
    ["a missing account id", { userId: undefined }],
    ["an account id that is not text", { userId: { $ne: null } }],
  ])("refuses a status change with %s", async (_case, change, expected = 400) => {
    const reply = await call_function(as.global_admin!.client, "admin-users", {
      operation: "set-status",
      userId: idOf(as.user!),
      status: "closed",
      ...change,
    });
    expect(reply.status).toBe(expected);
    expect((await read_profile(as.user!)).data?.account_status).toBe("active");
  });

  it("guards admins: nobody suspends themselves, and the last active global admin stays", async () => {
    const self = await call_function(as.global_admin!.client, "admin-users", {
      operation: "set-status",
      userId: idOf(as.global_admin!),
      status: "suspended",
    });
    expect(self).toEqual({ status: 403, data: { error: "You cannot suspend, delete or demote your own account." } });
    expect((await read_profile(as.global_admin!)).data?.account_status).toBe("active");

    // Active global admins: the first one from init, the test's, and a second one.
    const second = await ready_account(service, "global_admin", "second-global");
    expect((await service.setStatus(second.email.split("@")[0], "suspended")).code).toBe(0);
    expect((await service.setStatus("admin", "closed")).code).toBe(0);
    const last = await service.setStatus(as.global_admin!.email.split("@")[0], "suspended");
    expect(last.code).not.toBe(0);
    expect(last.stderr).toContain("The last active Global Admin cannot be suspended, deleted or demoted.");
    expect((await read_profile(as.global_admin!)).data?.account_status).toBe("active");
  });
});
