// The account state of the main page in its form without an account service: the
// browser preview has no gate, and the desktop program keeps the gate down until the
// account service exists. No configuration is loaded, so every feature switch is on
// and the image size limit is 20 MB.

export type AnnouncementPresentation = "notification" | "banner" | "update_card";

export interface Announcement {
  id: string;
  title: string;
  body: string;
  presentation: AnnouncementPresentation;
  read?: boolean;
  dismissed?: boolean;
}

export interface AdminAccess {
  role: string;
  permissions: string[];
}

export interface ClientConfig {
  policy?: {
    currentTermsVersion?: number;
    maxFileSizeMb?: number;
    maintenanceMode?: boolean;
    maintenanceMessage?: string;
  };
  features?: Partial<Record<"qr_barcode_scan" | "face_detection" | "beautification" | "support_feedback", boolean>>;
  adminAccess?: AdminAccess;
  announcements?: Announcement[];
  releaseNotes?: unknown[];
}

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

export type FeatureSwitch = "qr_barcode_scan" | "face_detection" | "beautification";

export const DEFAULT_MAX_FILE_SIZE_MB = 20;

/** The configured image size limit in MB, 20 when there is no configuration or value. */
export function max_file_size_mb(config: ClientConfig | null): number {
  const value = config?.policy?.maxFileSizeMb;
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : DEFAULT_MAX_FILE_SIZE_MB;
}

/** A feature switch is on unless the configuration sets it to exactly false. */
export function feature_enabled(config: ClientConfig | null, feature: FeatureSwitch): boolean {
  return config?.features?.[feature] !== false;
}

export function is_admin_role(role: string | null | undefined): boolean {
  return role === "global_admin" || role === "support_admin" || role === "read_only_admin";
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

/** Marks an announcement read or dismissed; without a service it resolves at once. */
export async function mark_announcement(_announcementId: string, _dismiss: boolean): Promise<void> {
  return undefined;
}
