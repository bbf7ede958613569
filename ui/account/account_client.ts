// The page's only road to the account service: its build-time address and public key,
// the one client of the service's client library (its session kept in the desktop
// program's credential store), and every request the page makes of the service apart
// from the admin console's, each giving the reply or failing with one plain message.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { error_message_of, invoke_command, is_desktop_app } from "../bridge/desktop_bridge";
import { limited_fetch } from "./account_service_fetch";
import type { ClientConfig } from "./client_config";
import { invoke_service_function } from "./service_function";
import {
  is_service_unreachable,
  SERVICE_NOT_REACHED,
  SERVICE_UNREACHABLE,
  ServiceNotReachedError,
} from "./service_unreachable";

export { error_message_of, is_service_unreachable, SERVICE_NOT_REACHED, SERVICE_UNREACHABLE, ServiceNotReachedError };

/** Fixed when the page is built (`VITE_ACCOUNT_SERVICE_URL`, `VITE_ACCOUNT_SERVICE_ANON_KEY`). */
export const ACCOUNT_SERVICE_URL: string = import.meta.env.VITE_ACCOUNT_SERVICE_URL ?? "";
export const ACCOUNT_SERVICE_ANON_KEY: string = import.meta.env.VITE_ACCOUNT_SERVICE_ANON_KEY ?? "";

/** Accounts created from a bare user name live under this reserved domain. */
export const SIGN_IN_DOMAIN = "snapveil.invalid";

export const NOT_CONFIGURED_RETRY = "Account services are not configured yet. Please try again later.";
export const NOT_CONFIGURED = "Account services are not configured.";
export const SESSION_EXPIRED = "Your central sign-in has expired. Please sign in again.";

export type AccountClient = SupabaseClient;

/**
 * The client library's name for its session. It keeps other entries beside it under longer
 * names (a sign-in flow's code verifier, which it removes at every session save): those stay
 * in the page, so removing one never clears the stored session and a request made during a
 * token refresh still finds it.
 */
export const SESSION_STORAGE_KEY = "snapveil-central-session";

const pageEntries = new Map<string, string>();

function in_credential_store(key: string): boolean {
  return key === SESSION_STORAGE_KEY && is_desktop_app();
}

/** Storage adapter of the client library: one stored session in the desktop program. */
export const SessionStorageBridge = {
  async getItem(key: string): Promise<string | null> {
    if (in_credential_store(key)) return invoke_command<string | null>("central_session_read");
    return pageEntries.get(key) ?? null;
  },
  async setItem(key: string, value: string): Promise<void> {
    if (in_credential_store(key)) {
      await invoke_command("central_session_save", { session: value });
      return;
    }
    pageEntries.set(key, value);
  },
  async removeItem(key: string): Promise<void> {
    if (in_credential_store(key)) {
      await invoke_command("central_session_clear");
      return;
    }
    pageEntries.delete(key);
  },
};

export function is_account_service_configured(): boolean {
  return ACCOUNT_SERVICE_URL !== "" && ACCOUNT_SERVICE_ANON_KEY !== "";
}

let client: AccountClient | null = null;

/** The one client, created on the first call; null while the service is not configured. */
export function get_account_client(): AccountClient | null {
  if (!is_account_service_configured()) return null;
  client ??= createClient(ACCOUNT_SERVICE_URL, ACCOUNT_SERVICE_ANON_KEY, {
    auth: {
      storage: SessionStorageBridge,
      storageKey: SESSION_STORAGE_KEY,
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: false,
      flowType: "pkce",
    },
    // Every request of the client (sign-in, session, table, functions) has its time limit.
    global: { fetch: limited_fetch() },
  });
  return client;
}

/** True exactly for the three admin roles. */
export function is_admin_role(role: string | null | undefined): boolean {
  return role === "global_admin" || role === "support_admin" || role === "read_only_admin";
}

/** Trimmed and lower-cased; a bare user name gets the fixed sign-in domain. */
export function normalize_sign_in_name(name: string): string {
  const normalized = name.trim().toLowerCase();
  return normalized.includes("@") ? normalized : `${normalized}@${SIGN_IN_DOMAIN}`;
}

/** "#/admin", "#/admin/..." or "#admin" (trimmed, any case), else an `admin` query parameter. */
export function is_admin_route(fragment: string, query: string): boolean {
  const hash = fragment.trim().toLowerCase();
  if (hash === "#/admin" || hash.startsWith("#/admin/") || hash === "#admin") return true;
  return new URLSearchParams(query).has("admin");
}

/** The signed-in account's row of `account_profiles`, taken as the service gives it. */
export interface AccountProfile {
  id: string;
  email: string;
  username?: string | null;
  role: string;
  accountStatus: string;
  mustChangePassword: boolean;
  termsAcceptedVersion: number;
  createdAt: string;
}

const PROFILE_COLUMNS = "id,email,username,role,account_status,must_change_password,terms_accepted_version,created_at";

interface ProfileRow {
  id: string;
  email: string;
  username?: string | null;
  role: string;
  account_status: string;
  must_change_password: boolean;
  terms_accepted_version: number;
  created_at: string;
}

/** A plain error object carrying one message. */
function failure(message: string): Error {
  return new Error(message);
}

/**
 * Calls one service function of the account service with a JSON body (the client adds the
 * signed-in user's access token). Rejects with the refusal's message, the client
 * library's own message or the fallback.
 */
export async function invoke_account_function<T>(
  client: AccountClient,
  name: string,
  body: Record<string, unknown>,
  fallback: string,
): Promise<T | null> {
  return ((await invoke_service_function(client, name, body, fallback, "library message")) ?? null) as T | null;
}

/** One operation of the `account-action` function. */
export async function call_account_action<T = unknown>(
  operation: string,
  args: Record<string, unknown> = {},
): Promise<T | null> {
  const client = get_account_client();
  if (!client) throw failure(NOT_CONFIGURED_RETRY);
  return invoke_account_function<T>(
    client,
    "account-action",
    { operation, ...args },
    "Account service request failed.",
  );
}

/** The verified profile of the signed-in user, checked with the service. */
export async function fetch_account_profile(): Promise<AccountProfile> {
  const client = get_account_client();
  if (!client) throw failure(NOT_CONFIGURED_RETRY);
  const { data: userData, error: userError } = await client.auth.getUser();
  const user = userData?.user;
  if (is_service_unreachable(userError)) throw new ServiceNotReachedError(userError);
  if (userError || !user) throw failure(SESSION_EXPIRED);
  // Read once, as every account request is: the table reader would otherwise send a read
  // that reached no service three times more, each within the time limit.
  const { data, error, status } = await client
    .from("account_profiles")
    .select(PROFILE_COLUMNS)
    .eq("id", user.id)
    .single<ProfileRow>()
    .retry(false);
  // The table reader answers a request that reached no service with status 0.
  if (error && status === 0) throw new ServiceNotReachedError(error);
  if (error || !data) throw failure("Could not verify account access with the Snapveil service.");
  return {
    id: data.id,
    email: data.email,
    username: data.username,
    role: data.role,
    accountStatus: data.account_status,
    mustChangePassword: data.must_change_password,
    termsAcceptedVersion: data.terms_accepted_version,
    createdAt: data.created_at,
  };
}

/** The runtime configuration of the signed-in account; null without a service. */
export async function fetch_client_config(): Promise<ClientConfig | null> {
  const client = get_account_client();
  if (!client) return null;
  const fallback = "Could not load runtime policy configuration.";
  const config = await invoke_account_function<unknown>(client, "client-config", {}, fallback);
  if (typeof config !== "object" || config === null || Array.isArray(config)) throw failure(fallback);
  return config as ClientConfig;
}
