// What each section loads: its operations, run at the same time, and the part of the
// console's data their replies fill. An operation that the admin's permissions exclude is
// not called and counts as an empty reply.
import { call_admin_platform } from "./admin_platform_call";
import type { AdminData, AdminOverview, ProductPolicy } from "./admin_records";
import { has_admin_permission, type AdminSectionId } from "./admin_sections";

type Reply = Record<string, unknown>;

function as_record(reply: unknown): Reply {
  return typeof reply === "object" && reply !== null ? (reply as Reply) : {};
}

function list_member<T>(reply: Reply, member: string): T[] {
  const value = reply[member];
  return Array.isArray(value) ? (value as T[]) : [];
}

function call_if_allowed(permissions: readonly string[], permission: string, operation: string): Promise<Reply> {
  if (!has_admin_permission(permissions, permission)) return Promise.resolve({});
  return call_admin_platform(operation).then(as_record);
}

/** The held policy, from a reply that may carry none. */
function policy_member(reply: Reply): ProductPolicy | null {
  const value = reply.policy;
  return typeof value === "object" && value !== null ? (value as ProductPolicy) : null;
}

/** Only a reply that carries a policy replaces the held one. */
function policy_if_present(reply: Reply): Partial<AdminData> {
  const policy = policy_member(reply);
  return policy ? { policy } : {};
}

/**
 * The number of recorded terms acceptances: the service lists only the latest of them and
 * sends the count of all beside the list; without that count, the list is all there is.
 */
function acceptance_total(reply: Reply, listed: unknown[]): number {
  const total = reply.termsAcceptanceTotal;
  return typeof total === "number" && Number.isInteger(total) && total >= listed.length ? total : listed.length;
}

/** Loads one section's data; fails, storing nothing, when any of its calls fails. */
export async function fetch_section_data(
  section: AdminSectionId,
  permissions: readonly string[],
): Promise<Partial<AdminData>> {
  switch (section) {
    case "overview":
      return { overviewData: (await call_admin_platform<AdminOverview>("overview")) ?? null };
    case "users":
    case "roles": {
      const [users, policies] = await Promise.all([
        call_admin_platform("users.list").then(as_record),
        call_if_allowed(permissions, "policies.read", "policies.get"),
      ]);
      return { accounts: list_member(users, "users"), ...policy_if_present(policies) };
    }
    case "policies":
    case "system":
    case "maintenance": {
      const [policies, flags] = await Promise.all([
        call_admin_platform("policies.get").then(as_record),
        call_if_allowed(permissions, "flags.read", "flags.list"),
      ]);
      return {
        policy: policy_member(policies),
        policyHistory: list_member(policies, "history"),
        flagList: list_member(flags, "flags"),
      };
    }
    case "announcements":
      return {
        announcementList: list_member(as_record(await call_admin_platform("announcements.list")), "announcements"),
      };
    case "releases":
      return { releaseList: list_member(as_record(await call_admin_platform("releases.list")), "releases") };
    case "audit":
      return { auditEntries: list_member(as_record(await call_admin_platform("audit.list")), "auditLogs") };
    case "support":
      return { supportRequests: list_member(as_record(await call_admin_platform("support.list")), "requests") };
    case "data": {
      const [privacy, policies] = await Promise.all([
        call_admin_platform("privacy.list").then(as_record),
        call_if_allowed(permissions, "policies.read", "policies.get"),
      ]);
      const termsAcceptances = list_member(privacy, "termsAcceptances");
      return {
        privacyRequests: list_member(privacy, "requests"),
        termsAcceptances,
        termsAcceptanceTotal: acceptance_total(privacy, termsAcceptances),
        ...policy_if_present(policies),
      };
    }
  }
}
