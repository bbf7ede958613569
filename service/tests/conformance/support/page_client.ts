// The page's client library, created with the page's options (the session kept in a storage
// adapter, here an in-memory one), and the calls the page makes through it.
import { createClient, FunctionsHttpError, type SupabaseClient, type User } from "@supabase/supabase-js";
import { email_of, type AccountService, type Role } from "./account_service.ts";

export const PROFILE_COLUMNS =
  "id,email,username,role,account_status,must_change_password,terms_accepted_version,created_at";

export function page_client(service: AccountService): SupabaseClient {
  const stored = new Map<string, string>();
  return createClient(service.url, service.anonKey, {
    auth: {
      storage: {
        getItem: async (key) => stored.get(key) ?? null,
        setItem: async (key, value) => void stored.set(key, value),
        removeItem: async (key) => void stored.delete(key),
      },
      persistSession: true,
      // The page refreshes on a timer; the tests refresh explicitly.
      autoRefreshToken: false,
      detectSessionInUrl: false,
      flowType: "pkce",
    },
  });
}

export interface SignedIn {
  client: SupabaseClient;
  user: User;
  email: string;
  password: string;
}

export async function sign_in(service: AccountService, email: string, password: string): Promise<SignedIn> {
  const client = page_client(service);
  const { data, error } = await client.auth.signInWithPassword({ email, password });
  if (error || !data.user) throw new Error(`sign-in of ${email} failed: ${error?.message}`);
  return { client, user: data.user, email, password };
}

/** A service function's reply as the page sees it: the status and the parsed JSON body. */
export async function call_function(
  client: SupabaseClient,
  name: string,
  body: Record<string, unknown> = {},
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- each test reads the fields of the reply it expects
): Promise<{ status: number; data: any }> {
  const { data, error } = await client.functions.invoke(name, { body });
  if (!error) return { status: 200, data };
  if (!(error instanceof FunctionsHttpError)) throw error;
  const reply = error.context as Response;
  return { status: reply.status, data: await reply.json() };
}

export async function read_profile(signed: SignedIn) {
  return signed.client.from("account_profiles").select(PROFILE_COLUMNS).eq("id", signed.user.id).single();
}

let accounts = 0;

/**
 * A new account that has replaced its temporary password and accepted the terms, signed in
 * with the new password, as the page leaves it once the gate is down.
 */
export async function ready_account(
  service: AccountService,
  role: Role = "user",
  prefix = "member",
): Promise<SignedIn> {
  const username = `${prefix}${++accounts}`;
  const temporary = await service.createAccount(username, role);
  const first = await sign_in(service, email_of(username), temporary);
  const password = `${username}-chosen password`;
  const changed = await call_function(first.client, "account-action", {
    operation: "change-temporary-password",
    currentPassword: temporary,
    newPassword: password,
  });
  if (changed.status !== 200) throw new Error(`password change failed: ${JSON.stringify(changed.data)}`);
  const signed = await sign_in(service, email_of(username), password);
  const accepted = await call_function(signed.client, "account-action", { operation: "accept-terms", termsVersion: 1 });
  if (accepted.status !== 200) throw new Error(`accept-terms failed: ${JSON.stringify(accepted.data)}`);
  return signed;
}
