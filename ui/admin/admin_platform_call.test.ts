// How call_admin_platform builds its body and reads refusals out of every shape of reply.
import { FunctionsFetchError } from "@supabase/supabase-js";
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  FakeAdminPlatform,
  http_failure,
  unconfigure_account_service,
  useFakeAdminPlatform,
  type InvokeResult,
} from "../testing/fake_admin_platform";
import { call_admin_platform } from "./admin_platform_call";

vi.mock("../account/account_client", async (original) =>
  (await import("../testing/fake_admin_platform")).account_client_module(await original()),
);

let fake: FakeAdminPlatform;
beforeEach(() => {
  fake = useFakeAdminPlatform();
});

describe("call_admin_platform", () => {
  it("sends the operation beside its arguments and gives the reply", async () => {
    fake.reply("users.set-note", { ok: true });
    await expect(call_admin_platform("users.set-note", { userId: "u1", notes: " kept " })).resolves.toEqual({
      ok: true,
    });
    expect(fake.calls).toEqual([{ userId: "u1", notes: " kept ", operation: "users.set-note" }]);
    await call_admin_platform("overview");
    expect(fake.calls[1]).toEqual({ operation: "overview" });
  });

  it.each<[string, () => Promise<InvokeResult> | InvokeResult, string]>([
    [
      "an error member in a success reply",
      () => ({ data: { error: "Only global admins may do this." }, error: null }),
      "Only global admins may do this.",
    ],
    ["a non-text error member", () => ({ data: { error: 42 }, error: null }), "42"],
    [
      "an error status whose body names the error",
      () => http_failure(403, '{"error":"Forbidden for support_admin."}'),
      "Forbidden for support_admin.",
    ],
    [
      "an error status whose body is not JSON",
      () => http_failure(400, "<html>bad</html>"),
      "Edge Function returned a non-2xx status code",
    ],
    [
      "an error status whose JSON has an empty error",
      () => http_failure(400, '{"error":""}'),
      "Edge Function returned a non-2xx status code",
    ],
    [
      "a network failure",
      () => ({ data: null, error: new FunctionsFetchError(new TypeError("fetch failed")) }),
      "The Snapveil account service cannot be reached.",
    ],
    ["a failure without a message", () => ({ data: null, error: new Error("") }), "Admin request failed."],
    ["a client that throws", () => Promise.reject(new Error("")), "Admin request failed."],
  ])("fails with the right message for %s", async (_, answer, message) => {
    fake.answer("audit.list", answer);
    await expect(call_admin_platform("audit.list")).rejects.toThrow(message);
  });

  it.each([null, false, 0, ""])("passes a reply whose error member is %j", async (error) => {
    fake.reply("audit.list", { error, auditLogs: [] });
    await expect(call_admin_platform("audit.list")).resolves.toEqual({ error, auditLogs: [] });
  });

  it("fails without a configured service", async () => {
    unconfigure_account_service();
    await expect(call_admin_platform("overview")).rejects.toThrow("Account services are not configured.");
  });
});
