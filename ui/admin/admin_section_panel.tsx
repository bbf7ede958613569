// The panel of the active section, and the form fields and filters of the panels, which the
// console holds so that they keep their values while the admin moves between sections.
import { useState } from "react";
import type { AdminPanelProps } from "./admin_panel";
import type { ManagedAccount } from "./admin_records";
import type { AdminSectionId } from "./admin_sections";
import { AnnouncementsSection, EMPTY_ANNOUNCEMENT } from "./sections/announcements_section";
import { AuditSection } from "./sections/audit_section";
import { DataSection } from "./sections/data_section";
import { MaintenanceSection } from "./sections/maintenance_section";
import { OverviewSection } from "./sections/overview_section";
import { PoliciesSection } from "./sections/policies_section";
import { DEFAULT_CHANGE_REASON } from "./sections/policy_update";
import { EMPTY_RELEASE, ReleasesSection } from "./sections/releases_section";
import { RolesSection } from "./sections/roles_section";
import { SupportSection } from "./sections/support_section";
import { SystemSection } from "./sections/system_section";
import { UsersSection } from "./sections/users_section";
import { useUsersPanel } from "./sections/users_state";

export function useSectionForms(accounts: ManagedAccount[]) {
  const users = useUsersPanel(accounts);
  const [changeReason, setChangeReason] = useState(DEFAULT_CHANGE_REASON);
  const [announcementDraft, setAnnouncementDraft] = useState(EMPTY_ANNOUNCEMENT);
  const [releaseDraft, setReleaseDraft] = useState(EMPTY_RELEASE);
  const [auditFilter, setAuditFilter] = useState("");
  return {
    users,
    changeReason,
    setChangeReason,
    announcementDraft,
    setAnnouncementDraft,
    releaseDraft,
    setReleaseDraft,
    auditFilter,
    setAuditFilter,
  };
}

export type SectionForms = ReturnType<typeof useSectionForms>;

export interface AdminSectionPanelProps {
  section: AdminSectionId;
  panel: AdminPanelProps;
  forms: SectionForms;
}

export function AdminSectionPanel({ section, panel, forms }: AdminSectionPanelProps) {
  const { data } = panel;
  switch (section) {
    case "overview":
      return data.overviewData ? <OverviewSection overview={data.overviewData} /> : null;
    case "users":
      return <UsersSection panel={panel} state={forms.users} />;
    case "roles":
      return <RolesSection panel={panel} />;
    case "policies":
      return data.policy ? (
        <PoliciesSection
          panel={panel}
          policy={data.policy}
          changeReason={forms.changeReason}
          onChangeReason={forms.setChangeReason}
        />
      ) : null;
    case "system":
      return <SystemSection policy={data.policy} />;
    case "maintenance":
      return data.policy ? (
        <MaintenanceSection panel={panel} policy={data.policy} changeReason={forms.changeReason} />
      ) : null;
    case "announcements":
      return (
        <AnnouncementsSection panel={panel} draft={forms.announcementDraft} onDraft={forms.setAnnouncementDraft} />
      );
    case "releases":
      return <ReleasesSection panel={panel} draft={forms.releaseDraft} onDraft={forms.setReleaseDraft} />;
    case "audit":
      return <AuditSection entries={data.auditEntries} filter={forms.auditFilter} onFilter={forms.setAuditFilter} />;
    case "support":
      return <SupportSection panel={panel} />;
    case "data":
      return <DataSection panel={panel} />;
  }
}
