// The page's only road to the account service: its build-time address and public key,
// the one client of the service's client library (its session kept in the desktop
// program's credential store), and every request the page makes of the service apart
// from the admin console's, each giving the reply or failing with one plain message.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { error_message_of, invoke_command, is_desktop_app } from "../bridge/desktop_bridge";

export { error_message_of };

/** Fixed when the page is built (`VITE_ACCOUNT_SERVICE_URL`, `VITE_ACCOUNT_SERVICE_ANON_KEY`). */
export const ACCOUNT_SERVICE_URL: string = import.meta.env.VITE_ACCOUNT_SERVICE_URL ?? "";
export const ACCOUNT_SERVICE_ANON_KEY: string = import.meta.env.VITE_ACCOUNT_SERVICE_ANON_KEY ?? "";

/** Accounts created from a bare user name live under this reserved domain. */
export const SIGN_IN_DOMAIN = "snapveil.invalid";

export const NOT_CONFIGURED_RETRY = "Account services are not configured yet. Please try again later.";
export const NOT_CONFIGURED = "Account services are not configured.";

export type AccountClient = SupabaseClient;

const previewSessions = new Map<string, string>();

/** Storage adapter of the client library: one stored session in the desktop program. */
export const SessionStorageBridge = {
  async getItem(key: string): Promise<string | null> {
    if (is_desktop_app()) return invoke_command<string | null>("central_session_read");
    return previewSessions.get(key) ?? null;
  },
  async setItem(key: string, value: string): Promise<void> {
    if (is_desktop_app()) {
      await invoke_command("central_session_save", { session: value });
      return;
    }
    previewSessions.set(key, value);
  },
  async removeItem(key: string): Promise<void> {
    if (is_desktop_app()) {
      await invoke_command("central_session_clear");
      return;
    }
    previewSessions.delete(key);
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
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: false,
      flowType: "pkce",
    },
  });
  return client;
}

/** True exactly for the three admin roles. */
export function is_admin_role(role: string | null | undefined): boolean {
  return role === "global_admin" || role === "support_admin" || role === "read_only_admin";
}
