// One call of an account service function: the JSON body goes out through the client
// (which adds the signed-in user's access token), and a failure becomes one plain
// message. A refusal arrives as a non-2xx reply whose body is `{"error": "..."}`; its
// text is the message, not the client library's generic wording.
import { FunctionsHttpError } from "@supabase/supabase-js";
import { error_message_of, type AccountClient } from "./account_client";

async function refusal_text(response: unknown): Promise<string> {
  if (!(response instanceof Response)) return "";
  try {
    const body: unknown = await response.json();
    const text = body && typeof body === "object" ? (body as { error?: unknown }).error : undefined;
    return typeof text === "string" ? text.trim() : "";
  } catch {
    return "";
  }
}

/** The message of a failed function call: the service's refusal text, the error's own message, else `fallback`. */
export async function function_error_message(error: unknown, fallback: string): Promise<string> {
  if (error instanceof FunctionsHttpError) return (await refusal_text(error.context)) || fallback;
  return error_message_of(error, fallback);
}

/** Calls the service function `name` with `body`; gives the reply's data or rejects with one message. */
export async function invoke_service_function(
  client: AccountClient,
  name: string,
  body: Record<string, unknown>,
  fallback: string,
): Promise<unknown> {
  let reply: { data: unknown; error: unknown };
  try {
    reply = await client.functions.invoke(name, { body });
  } catch (error) {
    throw new Error(await function_error_message(error, fallback), { cause: error });
  }
  if (reply.error) throw new Error(await function_error_message(reply.error, fallback));
  return reply.data;
}
