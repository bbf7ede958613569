// A stand-in for the account-service client in component tests of the admin console: its
// `functions.invoke` records each admin-platform body and answers `{ data, error }` the way
// the client library does, from per-operation answers set by the test.
import { FunctionsHttpError } from "@supabase/supabase-js";
import type { ManagedAccount } from "../admin/admin_records";

export type Body = Record<string, unknown> & { operation: string };
export interface InvokeResult {
  data: unknown;
  error: unknown;
}
type Answer = (body: Body) => InvokeResult | Promise<InvokeResult>;

/** What the client library gives for an error status: the reply rides in the error's context. */
export function http_failure(status: number, body: string): InvokeResult {
  return { data: null, error: new FunctionsHttpError(new Response(body, { status })) };
}

export class FakeAdminPlatform {
  readonly calls: Body[] = [];
  private readonly answers = new Map<string, Answer>();

  readonly client = {
    functions: {
      invoke: async (name: string, options: { body: Body }): Promise<InvokeResult> => {
        if (name !== "admin-platform") throw new Error(`unexpected function ${name}`);
        this.calls.push(options.body);
        const answer = this.answers.get(options.body.operation);
        return answer ? answer(options.body) : { data: {}, error: null };
      },
    },
  };

  /** Replies with this data (or what the function makes of the body). */
  reply(operation: string, data: unknown | ((body: Body) => unknown)): this {
    this.answers.set(operation, (body) => ({ data: typeof data === "function" ? data(body) : data, error: null }));
    return this;
  }

  /** Fails the way the client library reports an error status with this reply body. */
  refuse(operation: string, status: number, body: string): this {
    this.answers.set(operation, () => http_failure(status, body));
    return this;
  }

  /** Answers with a custom pair, for replies that never arrive or odd failures. */
  answer(operation: string, answer: Answer): this {
    this.answers.set(operation, answer);
    return this;
  }

  operations(): string[] {
    return this.calls.map((call) => call.operation);
  }

  last(operation: string): Body | undefined {
    return this.calls.filter((call) => call.operation === operation).at(-1);
  }

  count(operation: string): number {
    return this.calls.filter((call) => call.operation === operation).length;
  }
}

export function managed_account(id: string, email: string, overrides: Partial<ManagedAccount> = {}): ManagedAccount {
  return {
    id,
    email,
    username: null,
    role: "user",
    accountStatus: "active",
    lastSignInAt: null,
    createdAt: "2026-01-05T09:30:00Z",
    adminNotes: "",
    ...overrides,
  };
}

let current: FakeAdminPlatform | null = null;

/** A fresh fake that the mocked account client hands out from now on. */
export function useFakeAdminPlatform(): FakeAdminPlatform {
  current = new FakeAdminPlatform();
  return current;
}

/** The mocked account client is absent, as without a configured service. */
export function unconfigure_account_service(): void {
  current = null;
}

/** The account-client module with its client replaced by the current fake, for `vi.mock`. */
export function account_client_module<T extends object>(actual: T): T {
  return { ...actual, get_account_client: () => current?.client ?? null };
}
