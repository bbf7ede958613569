// The runtime configuration that the account service gives the signed-in account, kept
// exactly as received, and the rules by which every reader fills in what it lacks.

export type AnnouncementPresentation = "notification" | "banner" | "update_card";

export interface Announcement {
  id: string;
  title: string;
  body: string;
  presentation: AnnouncementPresentation;
  important?: boolean;
  read?: boolean;
  dismissed?: boolean;
  publishedAt?: string;
}

export interface ReleaseNote {
  id: string;
  appVersion: string;
  title: string;
  summary: string;
  category: string;
  publishedAt?: string;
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
  releaseNotes?: ReleaseNote[];
}

export type FeatureSwitch = "qr_barcode_scan" | "face_detection" | "beautification" | "support_feedback";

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

/** The announcements as the service gives them; an empty list without a configuration. */
export function announcements_of(config: ClientConfig | null): Announcement[] {
  return Array.isArray(config?.announcements) ? config.announcements : [];
}

/** The release notes as the service gives them; an empty list without a configuration. */
export function release_notes_of(config: ClientConfig | null): ReleaseNote[] {
  return Array.isArray(config?.releaseNotes) ? config.releaseNotes : [];
}
