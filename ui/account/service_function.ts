// One call of an account service function: the JSON body goes out through the client
// (which adds the signed-in user's access token), and a failure becomes one plain
// message. A refusal arrives as a non-2xx reply whose body is `{"error": "..."}`; its
// text is the message, not the client library's generic wording.
import { error_message_of } from "../bridge/desktop_bridge";
import type { AccountClient } from "./account_client";
import { is_service_unreachable, ServiceNotReachedError } from "./service_unreachable";

/**
 * What an error status whose body names no error shows: the caller's fallback, or the
 * client library's own message (the account and admin requests keep that wording).
 */
export type BareStatusText = "fallback" | "library message";

/** The `error` member of a reply object as trimmed text (other values as JSON), or null when absent or empty. */
export function error_member(reply: unknown): string | null {
  if (typeof reply !== "object" || reply === null || !("error" in reply)) return null;
  const value = (reply as { error: unknown }).error;
  if (!value) return null;
  const text = typeof value === "string" ? value.trim() : JSON.stringify(value);
  return text || null;
}

/** The service's reply carried by a failed call (an error status), if there is one. */
function reply_of_failure(failure: unknown): Response | null {
  const context = (failure as { context?: unknown } | null)?.context;
  return context instanceof Response ? context : null;
}

/**
 * The failure of a function call: the page's own for a request that reached no service, else
 * one that carries the service's refusal text, the error's own message or `fallback`.
 */
async function function_failure(failure: unknown, fallback: string, bareStatus: BareStatusText): Promise<Error> {
  if (is_service_unreachable(failure)) return new ServiceNotReachedError(failure);
  const reply = reply_of_failure(failure);
  if (reply) {
    try {
      const refusal = error_member(await reply.clone().json());
      if (refusal !== null) return new Error(refusal, { cause: failure });
    } catch {
      // A body that is not JSON carries no message of its own.
    }
    if (bareStatus === "fallback") return new Error(fallback, { cause: failure });
  }
  return new Error(error_message_of(failure, fallback), { cause: failure });
}

/** Calls the service function `name` with `body`; gives the reply's data or rejects with one message. */
export async function invoke_service_function(
  client: AccountClient,
  name: string,
  body: Record<string, unknown>,
  fallback: string,
  bareStatus: BareStatusText = "fallback",
): Promise<unknown> {
  let reply: { data: unknown; error: unknown };
  try {
    reply = await client.functions.invoke(name, { body });
  } catch (error) {
    throw await function_failure(error, fallback, bareStatus);
  }
  if (reply.error) throw await function_failure(reply.error, fallback, bareStatus);
  return reply.data;
}
