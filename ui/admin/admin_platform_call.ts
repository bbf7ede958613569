// The console's one road to the service: each admin operation is a call of the service
// function `admin-platform` whose JSON body names the operation beside its arguments.
// A refusal arrives either as a failed call (its reply body may name the reason in an
// `error` member) or as a reply that carries a non-empty `error` member.
import { get_account_client, NOT_CONFIGURED } from "../account/account_client";
import { error_member, invoke_service_function } from "../account/service_function";

export const ADMIN_REQUEST_FAILED = "Admin request failed.";

/** The members sent beside `operation`. */
export type AdminArguments = object;

export async function call_admin_platform<T = unknown>(operation: string, args: AdminArguments = {}): Promise<T> {
  const client = get_account_client();
  if (!client) throw new Error(NOT_CONFIGURED);
  const data = await invoke_service_function(client, "admin-platform", { ...args, operation }, ADMIN_REQUEST_FAILED, "library message");
  const refusal = error_member(data);
  if (refusal !== null) throw new Error(refusal);
  return data as T;
}
