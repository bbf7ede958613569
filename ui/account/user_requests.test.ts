import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  bareHttpError,
  fake_account_service,
  networkError,
  ok,
  refusal,
  type FakeAccountService,
} from "../testing/fake_account_service";
import { list_my_requests, mark_announcement, submit_privacy_request, submit_support_request } from "./user_requests";

const service = vi.hoisted(() => ({ current: null as FakeAccountService | null }));

vi.mock("./account_client", async (original) => ({
  ...(await original<typeof import("./account_client")>()),
  get_account_client: () => service.current?.client ?? null,
}));

beforeEach(() => {
  service.current = fake_account_service();
});

const SUPPORT = { category: "bug", subject: "   ", message: "Crash on start\n", appVersion: "0.1.0" };

const requests = [
  {
    name: "mark_announcement",
    run: () => mark_announcement("a1", true),
    body: { operation: "mark-announcement", announcementId: "a1", dismiss: true },
    fallback: "Could not update announcement status.",
  },
  {
    name: "submit_support_request",
    run: () => submit_support_request(SUPPORT),
    body: { operation: "submit-support", ...SUPPORT },
    fallback: "Could not submit support request.",
  },
  {
    name: "submit_privacy_request",
    run: () => submit_privacy_request({ requestType: "deletion", notes: "" }),
    body: { operation: "submit-privacy-request", requestType: "deletion", notes: "" },
    fallback: "Could not submit privacy request.",
  },
  {
    name: "list_my_requests",
    run: () => list_my_requests(),
    body: { operation: "list-my-requests" },
    fallback: "Could not load your requests.",
  },
];

describe.each(requests)("$name", ({ run, body, fallback }) => {
  it("sends its operation with the fields as given to user-requests", async () => {
    service.current!.answer = () => ok({ support: [], privacy: [] });
    await run();
    expect(service.current!.calls).toEqual([{ name: "user-requests", body }]);
    expect(Object.keys(service.current!.calls[0].body)[0]).toBe("operation");
  });

  it.each([
    [
      "the service's refusal text",
      () => refusal("Subject must be at least 3 characters."),
      "Subject must be at least 3 characters.",
    ],
    ["the fallback for a non-2xx reply without a message", bareHttpError, fallback],
    ["the fallback for a refusal with an empty message", () => refusal(""), fallback],
    [
      "the page's own words when the service cannot be reached",
      networkError,
      "The Snapveil account service cannot be reached.",
    ],
  ])("rejects with %s", async (_case, reply, message) => {
    service.current!.answer = reply;
    await expect(run()).rejects.toMatchObject({ message });
  });

  it("rejects with the fallback when the call itself throws without a message", async () => {
    service.current!.answer = () => {
      throw new Error("");
    };
    await expect(run()).rejects.toThrow(new Error(fallback));
  });
});

describe("without a configured service", () => {
  beforeEach(() => {
    service.current = null;
  });

  it("marks nothing and lists nothing, without a request", async () => {
    await expect(mark_announcement("a1", false)).resolves.toBeUndefined();
    await expect(list_my_requests()).resolves.toEqual({ support: [], privacy: [] });
  });

  it("refuses support and privacy requests", async () => {
    await expect(submit_support_request(SUPPORT)).rejects.toThrow("Account services are not configured.");
    await expect(submit_privacy_request({ requestType: "export", notes: "" })).rejects.toThrow(
      "Account services are not configured.",
    );
  });
});

describe("list_my_requests replies", () => {
  it.each([
    ["no data", null],
    ["a text reply", "ok"],
  ])("fails on %s", async (_case, data) => {
    service.current!.answer = () => ok(data);
    await expect(list_my_requests()).rejects.toThrow("Could not load your requests.");
  });

  it("reads missing or malformed lists as empty and drops entries that are not requests", async () => {
    const answer = { id: "r1", subject: "Export", category: "support", status: "open", public_response: "Done." };
    service.current!.answer = () => ok({ support: [answer, null, 7], privacy: "none" });
    await expect(list_my_requests()).resolves.toEqual({ support: [answer], privacy: [] });
  });
});
