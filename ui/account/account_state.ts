// The account state of the main page in its form without an account service: the
// browser preview has no gate, and the desktop program keeps the gate down until the
// account service exists. No configuration is loaded, so every feature switch is on
// and the image size limit is 20 MB.
import type { ClientConfig } from "./client_config";

export interface AccountUser {
  id: string;
  email?: string;
}

export interface AccountProfile {
  role: string;
  email: string;
}

export interface AccountState {
  configured: boolean;
  user: AccountUser | null;
  profile: AccountProfile | null;
  loading: boolean;
  accessRequired: boolean;
  clientConfig: ClientConfig | null;
  error: string;
  signOut: () => Promise<void>;
  refreshClientConfig: () => Promise<ClientConfig | null>;
}

const NO_SERVICE_STATE: AccountState = Object.freeze({
  configured: false,
  user: null,
  profile: null,
  loading: false,
  accessRequired: false,
  clientConfig: null,
  error: "",
  signOut: async () => undefined,
  refreshClientConfig: async () => null,
});

/** The main page's account state; without an account service it never changes. */
export function use_account_state(_isDesktop: boolean): AccountState {
  return NO_SERVICE_STATE;
}
