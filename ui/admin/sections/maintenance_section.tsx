// "Maintenance & Service Status": maintenance mode, local tools during maintenance and the
// notice for desktop users.
import { AdminButton } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import type { ProductPolicy } from "../admin_records";
import { edit_policy, update_product_policy } from "./policy_update";
import { CheckField, TextAreaField } from "./form_fields";

export interface MaintenanceSectionProps {
  panel: AdminPanelProps;
  policy: ProductPolicy;
  changeReason: string;
}

export function MaintenanceSection({ panel, policy, changeReason }: MaintenanceSectionProps) {
  const save = () =>
    update_product_policy(
      panel,
      changeReason,
      {
        maintenanceMode: policy.maintenance_mode,
        maintenanceMessage: policy.maintenance_message,
        maintenanceAllowLocalTools: policy.maintenance_allow_local_tools,
      },
      "Maintenance settings saved.",
    );
  return (
    <section className="admin-card admin-form">
      <h2>Maintenance & Service Status</h2>
      <p>
        Administrators retain console access during maintenance; local screenshot privacy tools remain available when
        enabled.
      </p>
      <CheckField
        label="Enable Maintenance Mode"
        checked={Boolean(policy.maintenance_mode)}
        onChange={(checked) => edit_policy(panel, "maintenance_mode", checked)}
      />
      <CheckField
        label="Allow local screenshot capture/OCR/redaction during maintenance"
        checked={Boolean(policy.maintenance_allow_local_tools)}
        onChange={(checked) => edit_policy(panel, "maintenance_allow_local_tools", checked)}
      />
      <TextAreaField
        label="Maintenance Notice"
        placeholder="Scheduled maintenance notice shown to desktop users..."
        value={policy.maintenance_message ?? ""}
        onChange={(value) => edit_policy(panel, "maintenance_message", value)}
      />
      <div className="admin-actions-row">
        <AdminButton shown={panel.isGlobalAdmin} primary disabled={panel.busy} onClick={() => void save()}>
          Save Maintenance Status
        </AdminButton>
      </div>
    </section>
  );
}
