// The records that the admin-platform operations return, with member names as the service
// sends them. Date-times are ISO 8601 texts.

export interface AdminMetrics {
  maintenanceMode: boolean;
  appVersion: string;
  totalUsers: number;
  newUsersToday: number;
  newUsersWeek: number;
  newUsersMonth: number;
  activeAccounts: number;
  suspendedAccounts: number;
  closedAccounts: number;
  openSupportCount: number;
}

export interface AdminOverview {
  metrics: AdminMetrics;
  recentAudit: { id: string; actor_email: string; action: string; resource_type: string; created_at: string }[];
  recentAnnouncements: { id: string; status: string; title: string }[];
  recentReleases: { id: string; app_version: string; status: string; title: string }[];
}

export type AccountStatus = "active" | "suspended" | "closed";

export interface ManagedAccount {
  id: string;
  email: string;
  username: string | null;
  role: string;
  accountStatus: AccountStatus;
  lastSignInAt: string | null;
  createdAt: string;
  adminNotes: string;
}

export interface ProductPolicy {
  version: number;
  max_file_size_mb: number;
  min_supported_app_version: string;
  current_terms_version: number;
  support_url: string;
  maintenance_mode: boolean;
  maintenance_allow_local_tools: boolean;
  maintenance_message: string;
  data_retention_days?: number;
}

export interface PolicyVersion {
  id: string;
  version: number;
  reason: string;
  created_at: string;
}

export interface FeatureFlag {
  key: string;
  name: string;
  description: string;
  enabled: boolean;
  kill_switch: boolean;
  rollout_percentage: number;
}

export interface AdminAnnouncement {
  id: string;
  title: string;
  body: string;
  status: string;
  presentation: string;
  target_scope: string;
  readCount?: number;
  dismissCount?: number;
}

export interface AdminReleaseNote {
  id: string;
  app_version: string;
  title: string;
  summary: string;
  category: string;
  status: string;
}

export interface AuditLogEntry {
  id: string;
  created_at: string;
  actor_email: string;
  actor_role: string;
  action: string;
  resource_type: string;
  resource_id: string;
  correlation_id: string;
}

export interface AdminSupportRequest {
  id: string;
  category: string;
  subject: string;
  message: string;
  status: string;
}

export interface AdminPrivacyRequest {
  id: string;
  account_id: string;
  request_type: string;
  status: string;
  created_at: string;
}

/** Everything the console shows of the service, each member replaced only by section loads. */
export interface AdminData {
  overviewData: AdminOverview | null;
  accounts: ManagedAccount[];
  policy: ProductPolicy | null;
  policyHistory: PolicyVersion[];
  flagList: FeatureFlag[];
  announcementList: AdminAnnouncement[];
  releaseList: AdminReleaseNote[];
  auditEntries: AuditLogEntry[];
  supportRequests: AdminSupportRequest[];
  privacyRequests: AdminPrivacyRequest[];
  termsAcceptances: unknown[];
  /** All recorded acceptances, of which `termsAcceptances` may list only the latest. */
  termsAcceptanceTotal: number;
}

export const EMPTY_ADMIN_DATA: AdminData = {
  overviewData: null,
  accounts: [],
  policy: null,
  policyHistory: [],
  flagList: [],
  announcementList: [],
  releaseList: [],
  auditEntries: [],
  supportRequests: [],
  privacyRequests: [],
  termsAcceptances: [],
  termsAcceptanceTotal: 0,
};
