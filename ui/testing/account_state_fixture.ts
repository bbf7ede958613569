// An account state for page tests that drive the account themselves: signed out, nothing
// loading, every operation a no-op, with the given members replaced.
import type { AccountProfile, AccountState } from "../account/account_state";

export function account_state_fixture(overrides: Partial<AccountState> = {}): AccountState {
  return {
    configured: true,
    user: null,
    profile: null,
    clientConfig: null,
    loading: false,
    error: "",
    users: [],
    activity: [],
    accessRequired: false,
    canUseEditor: true,
    signIn: async () => undefined,
    signOut: async () => undefined,
    changePassword: async () => undefined,
    acceptTerms: async () => undefined,
    refreshClientConfig: async () => null,
    refresh: async () => undefined,
    loadUsers: async () => undefined,
    createUser: async () => null,
    resetPassword: async () => null,
    setAccountStatus: async () => null,
    ...overrides,
  };
}

/** An active account that has changed its password and accepted the first terms. */
export function profile_fixture(overrides: Partial<AccountProfile> = {}): AccountProfile {
  return {
    id: "u1",
    email: "alice@snapveil.invalid",
    username: "alice",
    role: "user",
    accountStatus: "active",
    mustChangePassword: false,
    termsAcceptedVersion: 1,
    createdAt: "2026-01-01T00:00:00Z",
    ...overrides,
  };
}
