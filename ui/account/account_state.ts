// The main page's account state: restores the stored session at start-up, verifies every
// signed-in user against the account service, loads the runtime configuration, offers
// sign-in, sign-out, the change of a temporary password and the acceptance of the terms,
// and derives the sign-in gate. The state lives in a small store so that its logic runs
// without React; `useAccountState` connects one store to the page.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import {
  call_account_action,
  error_message_of,
  fetch_account_profile,
  fetch_client_config,
  get_account_client,
  invoke_account_function,
  is_account_service_configured,
  is_service_unreachable,
  normalize_sign_in_name,
  NOT_CONFIGURED,
  NOT_CONFIGURED_RETRY,
  SERVICE_UNREACHABLE,
  ServiceNotReachedError,
  type AccountClient,
  type AccountProfile,
} from "./account_client";
import { current_terms_version, type ClientConfig } from "./client_config";

export type { AccountProfile };

/** The signed-in user as the client library gives it; the page reads these fields. */
export interface AccountUser {
  id: string;
  email?: string;
  email_confirmed_at?: string | null;
}

/** The values of the account state; the gate and the operations are derived from them. */
export interface AccountValues {
  configured: boolean;
  user: AccountUser | null;
  profile: AccountProfile | null;
  clientConfig: ClientConfig | null;
  loading: boolean;
  error: string;
  users: unknown[];
  activity: unknown[];
}

export interface AccountOperations {
  signIn: (name: string, password: string) => Promise<void>;
  signOut: () => Promise<void>;
  changePassword: (temporaryPassword: string, newPassword: string) => Promise<void>;
  acceptTerms: () => Promise<void>;
  refreshClientConfig: () => Promise<ClientConfig | null>;
  refresh: () => Promise<void>;
  loadUsers: () => Promise<void>;
  createUser: (fields: Record<string, unknown>) => Promise<unknown>;
  resetPassword: (userId: string) => Promise<unknown>;
  setAccountStatus: (userId: string, accountStatus: string) => Promise<unknown>;
}

export interface AccountState extends AccountValues, AccountOperations {
  accessRequired: boolean;
  canUseEditor: boolean;
}

export const RESTORE_FAILED = "Desktop secure sign-in could not be restored. Sign in again.";
export const VERIFY_FALLBACK = "Snapveil could not verify account access.";
export const SIGN_IN_FALLBACK = "Snapveil could not sign in.";
export const SIGN_IN_NOT_VERIFIED = "The Snapveil account service could not verify access for this account.";
export const EMAIL_NOT_CONFIRMED = "Verify your email before signing in. Ask the Global Admin if you need help.";
export const SIGN_OUT_FALLBACK = "Could not securely sign out.";
export const SIGN_IN_AGAIN = "Password updated. Please sign in again with your new password.";

/**
 * While the account service cannot be reached, the stored session is restored again after
 * a wait that starts here and doubles after each further failure, up to the longest. A
 * sign-out that failed is never tried again by itself: the user signs out again.
 * The longest wait is part of the page's longest re-send of a renewal whose answer was lost,
 * which the account service's retry interval covers (see REQUEST_TIME_LIMIT_MS).
 */
export const RETRY_FIRST_MS = 2_000;
export const RETRY_LONGEST_MS = 30_000;

/**
 * The sign-in gate: in the desktop program the workspace stays closed until a configured
 * service has verified an active account with no pending password change whose accepted
 * terms version has reached the current one. The browser preview has no gate. A sign-out
 * that failed keeps the account and its profile, so the gate stays down: what tells the user
 * that the account is still signed in is the sign-out's message, which the state keeps in
 * `error` until a sign-out succeeds.
 */
export function access_required(isDesktop: boolean, values: AccountValues): boolean {
  if (!isDesktop) return false;
  const { configured, loading, user, profile, clientConfig } = values;
  if (!configured || loading || !user || !profile) return true;
  if (profile.accountStatus !== "active" || profile.mustChangePassword) return true;
  return !(profile.termsAcceptedVersion >= current_terms_version(clientConfig));
}

function failure(message: string): Error {
  return new Error(message);
}

/** The failure of a request of the client library: the page's own when it reached no service. */
function request_failure(error: unknown, fallback: string): Error {
  return is_service_unreachable(error) ? new ServiceNotReachedError(error) : failure(error_message_of(error, fallback));
}

/** How a verification ended: an account verified, one refused (or replaced meanwhile), or no service. */
type Verification = "verified" | "refused" | "unreachable";

export interface AccountStore {
  values(): AccountValues;
  subscribe(listener: () => void): () => void;
  /** Starts the restore and follows sign-in state changes; the result stops both. */
  start(): () => void;
  operations: AccountOperations;
}

/** One account state; `client` is the account service's client, null when it is not configured. */
export function create_account_store(
  isDesktop: boolean,
  client: () => AccountClient | null = get_account_client,
): AccountStore {
  let values: AccountValues = {
    configured: is_account_service_configured(),
    user: null,
    profile: null,
    clientConfig: null,
    loading: isDesktop,
    error: "",
    users: [],
    activity: [],
  };
  const listeners = new Set<() => void>();
  // Writes are dropped once the page part that owns the state has gone away.
  let running = true;
  // A start that was stopped and started again (as React's strict mode does) leaves its
  // first restore without effect.
  let runs = 0;
  let verifications: Promise<void> = Promise.resolve();
  // The message of a sign-out that failed, and the account it left signed in. While that
  // account stays, nothing else writes `error`: the verifications that follow (the client
  // library's reports of the session, its renewals, the restore run again while the service
  // was away) would otherwise take the message away and leave the account looking as it did
  // before the user asked to sign out. The next sign-out, or another account (or none) in
  // `user`, ends it.
  let failedSignOut: { userId: string; message: string } | null = null;

  const set = (patch: Partial<AccountValues>) => {
    if (!running) return;
    const next = { ...values, ...patch };
    if (failedSignOut && next.user?.id !== failedSignOut.userId) failedSignOut = null;
    if (failedSignOut) next.error = failedSignOut.message;
    values = next;
    for (const listener of listeners) listener();
  };
  const sameUser = (user: AccountUser | null) => (values.user?.id ?? null) === (user?.id ?? null);

  const refreshClientConfig = async (): Promise<ClientConfig | null> => {
    const user = values.user;
    try {
      const config = await fetch_client_config();
      // A configuration that answers after the account changed belongs to no one on screen.
      if (!sameUser(user)) return null;
      set({ clientConfig: config });
      return config;
    } catch {
      return null;
    }
  };

  // The restore runs again after a wait that grows with each failure to reach the service,
  // until it reaches the service; a sign-in or the end of the state stops it. Each run reads
  // the session stored then, whoever it belongs to. An account that is open again when the
  // run comes (a report of the library verified it meanwhile) is verified again only once the
  // service answers, so that its workspace stays open while the service is away. A run never
  // takes away the message of a sign-out that failed (see `failedSignOut`).
  let retry: ReturnType<typeof setTimeout> | null = null;
  let retryWait = RETRY_FIRST_MS;
  const retryLater = () => {
    if (!running || retry !== null) return;
    const run = runs;
    retry = setTimeout(() => {
      retry = null;
      if (running && run === runs) void tryAgain(run);
    }, retryWait);
    retryWait = Math.min(retryWait * 2, RETRY_LONGEST_MS);
  };
  const tryAgain = async (run: number) => {
    const service = client();
    if (!service) return;
    if (values.profile) {
      const { error } = await service.auth.getUser();
      if (run !== runs) return;
      if (is_service_unreachable(error)) return retryLater();
    }
    await restore(run, service.auth.getSession());
  };
  const stopRetrying = () => {
    if (retry !== null) clearTimeout(retry);
    retry = null;
    retryWait = RETRY_FIRST_MS;
  };

  // The user on screen verified again (the client library reports the session anew as the
  // window shows, as it renews it, ...) keeps what the last verification found, the gate's
  // message among it, until this one has its own answer.
  const verifyAccountAccess = async (user: AccountUser | null): Promise<Verification> => {
    set(user && sameUser(user) ? { user } : { user, error: "" });
    if (!user) {
      set({ profile: null, clientConfig: null });
      return "verified";
    }
    try {
      const profile = await fetch_account_profile();
      if (profile.accountStatus !== "active") {
        throw failure(`This Snapveil account is ${profile.accountStatus}. Contact the Global Admin.`);
      }
      if (!sameUser(user)) return "refused";
      retryWait = RETRY_FIRST_MS;
      set({ profile, error: "" });
      if (profile.termsAcceptedVersion >= 1 && !profile.mustChangePassword) await refreshClientConfig();
      return "verified";
    } catch (error) {
      if (!sameUser(user)) return "refused";
      if (!is_service_unreachable(error)) {
        set({ profile: null, error: error_message_of(error, VERIFY_FALLBACK) });
        return "refused";
      }
      set({ profile: null, error: SERVICE_UNREACHABLE });
      retryLater();
      return "unreachable";
    }
  };

  // Verifications of sign-in state changes run one after another, each as its own task
  // after the client library's notification has returned.
  const queueVerification = (user: AccountUser | null) => {
    verifications = verifications.then(
      () =>
        new Promise<void>((resolve) =>
          setTimeout(() => {
            if (!running) return resolve();
            void verifyAccountAccess(user).then(() => resolve());
          }, 0),
        ),
    );
  };
  const queuedVerificationsDone = async () => {
    let seen: Promise<void>;
    do {
      seen = verifications;
      await seen;
    } while (seen !== verifications);
  };

  // Restores the stored session from the answer to a session request. While the service
  // cannot be reached, nothing is decided about the session: it stays stored, the page says
  // so, and the restore runs again later; the gate stays up meanwhile.
  const restore = async (run: number, sessionRequest: ReturnType<AccountClient["auth"]["getSession"]>) => {
    try {
      const { data: answer, error } = await sessionRequest;
      if (run !== runs) return;
      if (is_service_unreachable(error)) {
        set({ error: SERVICE_UNREACHABLE });
        retryLater();
        return;
      }
      // A session renewed during the restore is verified again; the gate waits for that
      // too, so the restored state does not pass through an unverified one. When the service
      // cannot be reached, the gate says so at once: the verifications queued meanwhile (the
      // library reports a restored session twice) would each wait out their time limit.
      if ((await verifyAccountAccess(answer.session?.user ?? null)) !== "unreachable") {
        await queuedVerificationsDone();
      }
      if (error) set({ error: RESTORE_FAILED });
    } catch {
      if (run === runs) set({ error: RESTORE_FAILED });
    }
    if (run === runs) set({ loading: false });
  };

  const start = () => {
    running = true;
    const run = ++runs;
    const service = isDesktop ? client() : null;
    if (!service) {
      set({ loading: false });
      return () => {
        running = false;
      };
    }
    const sessionRequest = service.auth.getSession();
    const { data } = service.auth.onAuthStateChange((_event, session) => queueVerification(session?.user ?? null));
    void restore(run, sessionRequest);
    return () => {
      running = false;
      stopRetrying();
      data.subscription.unsubscribe();
    };
  };

  const signIn = async (name: string, password: string) => {
    const service = client();
    if (!service) throw failure(NOT_CONFIGURED_RETRY);
    stopRetrying();
    set({ loading: true, error: "" });
    try {
      const { data, error } = await service.auth.signInWithPassword({
        email: normalize_sign_in_name(name),
        password,
      });
      if (error || !data.user) throw request_failure(error, SIGN_IN_FALLBACK);
      // The library has stored the session already: an unconfirmed account is signed out
      // again before anything verifies it, so it never stands behind a dropped gate.
      if (!data.user.email_confirmed_at) {
        await sign_out_quietly(service);
        await queuedVerificationsDone();
        set({ user: null, profile: null, clientConfig: null });
        throw failure(EMAIL_NOT_CONFIRMED);
      }
      // A verification that could not reach the service keeps its own message: the session is
      // stored, and the gate tries again.
      const verification = await verifyAccountAccess(data.user);
      if (verification === "unreachable") throw failure(SERVICE_UNREACHABLE);
      if (verification === "refused") throw failure(SIGN_IN_NOT_VERIFIED);
    } catch (error) {
      set({ error: error_message_of(error, SIGN_IN_FALLBACK) });
      throw error;
    } finally {
      set({ loading: false });
    }
  };

  const signOut = async () => {
    const service = client();
    if (!service) {
      set({ user: null, profile: null });
      return;
    }
    // A message of an earlier sign-out that failed stays on screen while this one runs.
    set({ loading: true });
    try {
      const { error } = await service.auth.signOut();
      if (error) throw request_failure(error, SIGN_OUT_FALLBACK);
      failedSignOut = null;
      set({ user: null, profile: null, clientConfig: null, error: "" });
    } catch (error) {
      // The session stays, at the service and here, and so does the message until a sign-out
      // succeeds; nothing tries it again by itself.
      const message = error_message_of(error, SIGN_OUT_FALLBACK);
      failedSignOut = values.user ? { userId: values.user.id, message } : null;
      set({ error: message });
      throw error instanceof Error ? error : failure(message);
    } finally {
      set({ loading: false });
    }
  };

  const changeTemporaryPassword = async (temporaryPassword: string, newPassword: string) => {
    const service = client();
    if (!service) throw failure(NOT_CONFIGURED);
    await call_account_action("change-temporary-password", { currentPassword: temporaryPassword, newPassword });
    const email = values.user?.email || values.profile?.email;
    if (email) {
      const { data, error } = await service.auth.signInWithPassword({ email, password: newPassword });
      if (error || !data.user) throw request_failure(error, SIGN_IN_AGAIN);
      set({ user: data.user });
    }
    const profile = await fetch_account_profile();
    set({ profile });
    if (profile.termsAcceptedVersion >= current_terms_version(values.clientConfig)) await refreshClientConfig();
  };

  const acceptTerms = async () => {
    await call_account_action("accept-terms", { termsVersion: current_terms_version(values.clientConfig) });
    const profile = await fetch_account_profile();
    set({ profile });
    if (!profile.mustChangePassword) await refreshClientConfig();
  };

  const refreshAccount = async () => {
    const service = client();
    if (!service) throw failure(NOT_CONFIGURED_RETRY);
    const { data, error } = await service.auth.getUser();
    if (error) throw failure("Could not verify the current sign-in.");
    if ((await verifyAccountAccess(data.user ?? null)) !== "verified") throw failure(SIGN_IN_NOT_VERIFIED);
  };

  const adminUsers = async <T>(operation: string, args: Record<string, unknown> = {}) => {
    const service = client();
    if (!service) throw failure(NOT_CONFIGURED_RETRY);
    return invoke_account_function<T>(service, "admin-users", { operation, ...args }, "Global Admin request failed.");
  };

  return {
    values: () => values,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start,
    operations: {
      signIn: signIn,
      signOut: signOut,
      changePassword: changeTemporaryPassword,
      acceptTerms: acceptTerms,
      refreshClientConfig: refreshClientConfig,
      refresh: refreshAccount,
      async loadUsers() {
        const reply = await adminUsers<{ users?: unknown[]; activity?: unknown[] }>("list");
        set({ users: reply?.users ?? [], activity: reply?.activity ?? [] });
      },
      createUser: (fields) => adminUsers("create", fields),
      resetPassword: (userId) => adminUsers("reset-password", { userId }),
      setAccountStatus: (userId, accountStatus) => adminUsers("set-status", { userId, accountStatus }),
    },
  };
}

/** Removes the stored session; when the service cannot be told, at least on this machine. */
async function sign_out_quietly(service: AccountClient): Promise<void> {
  try {
    const { error } = await service.auth.signOut();
    if (!error) return;
  } catch {
    // Fall through to the local sign-out.
  }
  try {
    await service.auth.signOut({ scope: "local" });
  } catch {
    // The stored session could not be removed; the account stays signed out on screen.
  }
}

/** The main page's account state, made once when the page part that calls it appears. */
export function useAccountState(isDesktop: boolean): AccountState {
  const [store] = useState(() => create_account_store(isDesktop));
  useEffect(() => store.start(), [store]);
  const values = useSyncExternalStore(store.subscribe, store.values);
  return useMemo(
    () => ({
      ...values,
      ...store.operations,
      accessRequired: access_required(isDesktop, values),
      canUseEditor: !isDesktop || !access_required(isDesktop, values),
    }),
    [isDesktop, values, store],
  );
}
