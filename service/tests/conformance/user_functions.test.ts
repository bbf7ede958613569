// client-config and user-requests: the runtime configuration of the calling account, and
// its announcement marks, support and privacy requests.
import { beforeAll, describe, expect, it } from "vitest";
import { account_service_for_file } from "./support/account_service.ts";
import { call_function, ready_account, type SignedIn } from "./support/page_client.ts";

const service = account_service_for_file();

describe("client-config", () => {
  it("gives a user the policy, every switch on, the lists and no admin access", async () => {
    const user = await ready_account(service);
    const { status, data } = await call_function(user.client, "client-config");
    expect(status).toBe(200);
    expect(data.policy).toMatchObject({ currentTermsVersion: 1, maxFileSizeMb: 20, maintenanceMode: false });
    expect(data.features).toEqual({
      qr_barcode_scan: true,
      face_detection: true,
      beautification: true,
      support_feedback: true,
    });
    expect(data.announcements).toEqual([]);
    expect(data.releaseNotes).toEqual([]);
    expect(data).not.toHaveProperty("adminAccess");
  });

  it.each([
    ["global_admin", (permissions: string[]) => expect(permissions).toEqual(["*"])],
    [
      "read_only_admin",
      (permissions: string[]) => {
        expect(permissions.length).toBeGreaterThan(0);
        expect(permissions.every((p) => p.endsWith(".read"))).toBe(true);
      },
    ],
    [
      "support_admin",
      (permissions: string[]) => {
        expect(permissions).toContain("support.manage");
        expect(permissions.filter((p) => !p.endsWith(".read"))).toEqual(["support.manage"]);
      },
    ],
  ] as const)("gives a %s its role and permissions", async (role, check) => {
    const admin = await ready_account(service, role);
    const { status, data } = await call_function(admin.client, "client-config");
    expect(status).toBe(200);
    expect(data.adminAccess.role).toBe(role);
    check(data.adminAccess.permissions);
  });
});

describe("user-requests", () => {
  let user: SignedIn;
  beforeAll(async () => {
    user = await ready_account(service);
  });

  it("stores a support request as typed and lists it as the caller's own", async () => {
    const subject = "   ";
    const message = 'Robert\'); DROP TABLE support_requests;-- "quoted" \\ %_ ünïcødé 😀';
    const sent = await call_function(user.client, "user-requests", {
      operation: "submit-support",
      category: "bug",
      subject,
      message,
      appVersion: "0.1.0",
    });
    expect(sent.status).toBe(200);
    expect(sent.data.request).toMatchObject({ subject, category: "bug", status: "open" });

    const { status, data } = await call_function(user.client, "user-requests", { operation: "list-my-requests" });
    expect(status).toBe(200);
    expect(data.support).toHaveLength(1);
    expect(data.support[0]).toMatchObject({ id: sent.data.request.id, subject, category: "bug", status: "open" });
    expect(data.privacy).toEqual([]);

    const stranger = await ready_account(service);
    const theirs = await call_function(stranger.client, "user-requests", { operation: "list-my-requests" });
    expect(theirs.data).toEqual({ support: [], privacy: [] });
  });

  it.each([
    ["a subject of 2 characters", { subject: "ab" }],
    ["a subject of 161 characters", { subject: "s".repeat(161) }],
    ["details of 9 characters", { message: "123456789" }],
    ["details of 4001 characters", { message: "m".repeat(4001) }],
    ["an unknown category", { category: "complaint" }],
    ["a subject that is not text", { subject: ["a", "b", "c"] }],
    ["missing details", { message: undefined }],
    ["a missing app version", { appVersion: undefined }],
  ])("refuses a support request with %s and stores nothing", async (_case, change) => {
    const before = await call_function(user.client, "user-requests", { operation: "list-my-requests" });
    const reply = await call_function(user.client, "user-requests", {
      operation: "submit-support",
      category: "support",
      subject: "abc",
      message: "0123456789",
      appVersion: "0.1.0",
      ...change,
    });
    expect(reply.status).toBe(400);
    expect(typeof reply.data.error).toBe("string");
    const after = await call_function(user.client, "user-requests", { operation: "list-my-requests" });
    expect(after.data.support).toHaveLength(before.data.support.length);
  });

  it("accepts the shortest and longest fields", async () => {
    for (const [subject, message] of [
      ["abc", "0123456789"],
      ["s".repeat(160), "m".repeat(4000)],
    ]) {
      const reply = await call_function(user.client, "user-requests", {
        operation: "submit-support",
        category: "feedback",
        subject,
        message,
        appVersion: "0.1.0",
      });
      expect(reply.status).toBe(200);
    }
  });

  it("stores privacy requests of both types and refuses bad ones", async () => {
    const person = await ready_account(service);
    for (const [requestType, notes] of [
      ["export", ""],
      ["deletion", "n".repeat(1000)],
    ]) {
      const reply = await call_function(person.client, "user-requests", {
        operation: "submit-privacy-request",
        requestType,
        notes,
      });
      expect(reply.status).toBe(200);
      expect(reply.data.request).toMatchObject({ request_type: requestType });
    }
    for (const bad of [
      { requestType: "erase-everything" },
      { requestType: "export", notes: "n".repeat(1001) },
      { requestType: "export", notes: 42 },
      {},
    ]) {
      const reply = await call_function(person.client, "user-requests", {
        operation: "submit-privacy-request",
        ...bad,
      });
      expect(reply.status).toBe(400);
    }
    const { data } = await call_function(person.client, "user-requests", { operation: "list-my-requests" });
    expect(data.privacy.map((r: { request_type: string }) => r.request_type).sort()).toEqual(["deletion", "export"]);
  });

  it("refuses a mark of an unknown announcement and bad marks", async () => {
    const unknown = await call_function(user.client, "user-requests", {
      operation: "mark-announcement",
      announcementId: "00000000-0000-0000-0000-000000000000",
      dismiss: false,
    });
    expect(unknown).toEqual({ status: 404, data: { error: "Announcement not found." } });
    for (const bad of [{ dismiss: true }, { announcementId: "x", dismiss: "yes" }, { announcementId: 7 }]) {
      const reply = await call_function(user.client, "user-requests", { operation: "mark-announcement", ...bad });
      expect(reply.status).toBe(400);
    }
  });

  it("refuses an unknown operation", async () => {
    const reply = await call_function(user.client, "user-requests", { operation: "list-everyones-requests" });
    expect(reply).toEqual({ status: 400, data: { error: "Unknown operation." } });
  });
});
