// The console's one road to the service: each admin operation is a call of the service
// function `admin-platform` whose JSON body names the operation beside its arguments.
// A refusal arrives either as a failed call (its reply body may name the reason in an
// `error` member) or as a reply that carries a non-empty `error` member.
import { error_message_of, get_account_client, NOT_CONFIGURED } from "../account/account_client";

export const ADMIN_REQUEST_FAILED = "Admin request failed.";

/** The members sent beside `operation`. */
export type AdminArguments = object;

/** The `error` member of a reply object as text, or null when it is absent or empty. */
function error_member(reply: unknown): string | null {
  if (typeof reply !== "object" || reply === null || !("error" in reply)) return null;
  const value = (reply as { error: unknown }).error;
  if (!value) return null;
  return typeof value === "string" ? value : JSON.stringify(value);
}

/** The service's reply carried by a failed call (an error status), if there is one. */
function reply_of_failure(failure: unknown): Response | null {
  const context = (failure as { context?: unknown } | null)?.context;
  if (typeof context !== "object" || context === null) return null;
  return typeof (context as Response).clone === "function" ? (context as Response) : null;
}

async function message_of_failure(failure: unknown): Promise<string> {
  const message = error_message_of(failure, ADMIN_REQUEST_FAILED);
  const reply = reply_of_failure(failure);
  if (!reply) return message;
  try {
    return error_member(await reply.clone().json()) ?? message;
  } catch {
    return message;
  }
}

export async function call_admin_platform<T = unknown>(operation: string, args: AdminArguments = {}): Promise<T> {
  const client = get_account_client();
  if (!client) throw new Error(NOT_CONFIGURED);
  let outcome: { data: unknown; error: unknown };
  try {
    outcome = await client.functions.invoke("admin-platform", { body: { ...args, operation } });
  } catch (failure) {
    outcome = { data: null, error: failure ?? new Error(ADMIN_REQUEST_FAILED) };
  }
  if (outcome.error) throw new Error(await message_of_failure(outcome.error));
  const refusal = error_member(outcome.data);
  if (refusal !== null) throw new Error(refusal);
  return outcome.data as T;
}
