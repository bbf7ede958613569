// A stand-in for the account service client in unit tests: `functions.invoke` records
// each call and answers `{ data, error }` the way the client library does.
import { FunctionsFetchError, FunctionsHttpError } from "@supabase/supabase-js";
import { vi } from "vitest";
import type { AccountClient } from "../account/account_client";

export interface FunctionReply {
  data: unknown;
  error: unknown;
}

export interface FunctionCall {
  name: string;
  body: Record<string, unknown>;
}

export type FunctionAnswer = (call: FunctionCall) => FunctionReply | Promise<FunctionReply>;

export interface FakeAccountService {
  client: AccountClient;
  calls: FunctionCall[];
  /** The bodies sent with `operation`, in order. */
  operations(operation: string): Record<string, unknown>[];
  answer: FunctionAnswer;
}

export function fake_account_service(answer: FunctionAnswer = () => ok(null)): FakeAccountService {
  const service: FakeAccountService = {
    calls: [],
    answer,
    operations: (operation) =>
      service.calls.filter((call) => call.body.operation === operation).map((call) => call.body),
    client: {
      functions: {
        invoke: vi.fn(async (name: string, options?: { body?: Record<string, unknown> }) => {
          const call = { name, body: options?.body ?? {} };
          service.calls.push(call);
          return service.answer(call);
        }),
      },
    } as unknown as AccountClient,
  };
  return service;
}

export const ok = (data: unknown): FunctionReply => ({ data, error: null });

/** A refusal as the service sends it: a 4xx reply whose body is `{"error": message}`. */
export const refusal = (message: string, status = 400): FunctionReply => ({
  data: null,
  error: new FunctionsHttpError(
    new Response(JSON.stringify({ error: message }), { status, headers: { "Content-Type": "application/json" } }),
  ),
});

/** A non-2xx reply without a message of the service. */
export const bareHttpError = (): FunctionReply => ({
  data: null,
  error: new FunctionsHttpError(new Response("Internal", { status: 502 })),
});

export const networkError = (): FunctionReply => ({
  data: null,
  error: new FunctionsFetchError(new TypeError("Failed to fetch")),
});

/** A reply that stays open until `release` is called. */
export function held<T>(value: T): { promise: Promise<T>; release: () => void } {
  let release = () => {};
  const promise = new Promise<T>((done) => (release = () => done(value)));
  return { promise, release };
}
