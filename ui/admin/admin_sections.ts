// The console's sections in sidebar order, the permission each needs, and the permission test.
import {
  Activity,
  Bell,
  Database,
  FileText,
  Flag,
  LayoutDashboard,
  LifeBuoy,
  Settings,
  Shield,
  Users,
  Wrench,
  type LucideIcon,
} from "lucide-react";

export type AdminSectionId =
  | "overview"
  | "users"
  | "policies"
  | "announcements"
  | "releases"
  | "audit"
  | "system"
  | "maintenance"
  | "support"
  | "roles"
  | "data";

export interface AdminSection {
  id: AdminSectionId;
  label: string;
  perm: string;
  icon: LucideIcon;
}

export const ADMIN_SECTIONS: readonly AdminSection[] = [
  { id: "overview", label: "Overview", perm: "overview.read", icon: LayoutDashboard },
  { id: "users", label: "Users", perm: "users.read", icon: Users },
  { id: "policies", label: "Product Policies & Flags", perm: "policies.read", icon: Flag },
  { id: "announcements", label: "Announcements", perm: "announcements.read", icon: Bell },
  { id: "releases", label: "Release Notes", perm: "releases.read", icon: FileText },
  { id: "audit", label: "Security & Audit Logs", perm: "audit.read", icon: Activity },
  { id: "system", label: "System Configuration", perm: "policies.read", icon: Settings },
  { id: "maintenance", label: "Maintenance & Status", perm: "policies.read", icon: Wrench },
  { id: "support", label: "Support & Feedback", perm: "support.read", icon: LifeBuoy },
  { id: "roles", label: "Admin Roles & Permissions", perm: "*", icon: Shield },
  { id: "data", label: "Data Management", perm: "privacy.read", icon: Database },
];

/** `*` grants every permission. */
export function has_admin_permission(permissions: readonly string[], permission: string): boolean {
  return permissions.includes("*") || permissions.includes(permission);
}

export function visible_admin_sections(permissions: readonly string[]): AdminSection[] {
  return ADMIN_SECTIONS.filter((section) => has_admin_permission(permissions, section.perm));
}
