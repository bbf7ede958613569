// "Product Policies & Flags": the policy's limits and links published as the next version,
// the feature flags with their switches, and the version history with rollback.
import { call_admin_platform } from "../admin_platform_call";
import { AdminButton, TitledText } from "../admin_controls";
import type { AdminPanelProps } from "../admin_panel";
import { AdminBadge } from "../admin_badge";
import type { FeatureFlag, ProductPolicy } from "../admin_records";
import { AdminTableCard } from "../admin_table";
import { LocalTime } from "../local_time";
import { edit_policy, number_of_field, update_product_policy } from "./policy_update";
import { TextField } from "./form_fields";

export interface PoliciesSectionProps {
  panel: AdminPanelProps;
  policy: ProductPolicy;
  changeReason: string;
  onChangeReason: (reason: string) => void;
}

function PolicyForm({ panel, policy, changeReason, onChangeReason }: PoliciesSectionProps) {
  const publish = () =>
    update_product_policy(panel, changeReason, {
      maxFileSizeMb: policy.max_file_size_mb,
      minSupportedAppVersion: policy.min_supported_app_version,
      currentTermsVersion: policy.current_terms_version,
      supportUrl: policy.support_url,
    });
  return (
    <section className="admin-card admin-form">
      <h2>Product Policies (v{policy.version})</h2>
      <div className="admin-form-grid">
        <label>
          Max Screenshot File Size (MB)
          <input
            type="number"
            min={1}
            max={100}
            value={policy.max_file_size_mb}
            onChange={(event) => edit_policy(panel, "max_file_size_mb", number_of_field(event.target.value))}
          />
        </label>
        <TextField
          label="Min Supported App Version"
          value={policy.min_supported_app_version}
          onChange={(value) => edit_policy(panel, "min_supported_app_version", value)}
        />
        <label>
          Current Terms Version
          <input
            type="number"
            min={1}
            value={policy.current_terms_version}
            onChange={(event) => edit_policy(panel, "current_terms_version", number_of_field(event.target.value))}
          />
        </label>
        <TextField
          label="Support URL"
          value={policy.support_url}
          onChange={(value) => edit_policy(panel, "support_url", value)}
        />
        <TextField label="Change Reason" value={changeReason} onChange={onChangeReason} />
      </div>
      <div className="admin-actions-row">
        <AdminButton shown={panel.isGlobalAdmin} primary disabled={panel.busy} onClick={() => void publish()}>
          Publish Policy v{policy.version + 1}
        </AdminButton>
      </div>
    </section>
  );
}

function FlagActions({ panel, flag }: { panel: AdminPanelProps; flag: FeatureFlag }) {
  const { busy, runAction, askConfirmation } = panel;
  const toggleEnabled = () =>
    runAction(async () => {
      await call_admin_platform("flags.upsert", { key: flag.key, enabled: !flag.enabled });
    }, `Flag ${flag.key} updated.`);
  const toggleKillSwitch = () =>
    askConfirmation(
      "Toggle Kill Switch",
      `Immediately ${flag.kill_switch ? "restore" : "kill"} ${flag.key}?`,
      async () => {
        await call_admin_platform("flags.upsert", { key: flag.key, killSwitch: !flag.kill_switch });
      },
    );
  return (
    <div className="admin-actions-row">
      <AdminButton disabled={busy} onClick={() => void toggleEnabled()}>
        {flag.enabled ? "Disable" : "Enable"}
      </AdminButton>
      <AdminButton danger disabled={busy} onClick={toggleKillSwitch}>
        {flag.kill_switch ? "Clear Kill" : "Kill Switch"}
      </AdminButton>
    </div>
  );
}

export function PoliciesSection(props: PoliciesSectionProps) {
  const { panel, policy } = props;
  const { data, isGlobalAdmin, busy, askConfirmation } = panel;
  const rollback = (version: number) =>
    askConfirmation("Rollback Policy", `Restore policy version v${version}?`, async () => {
      await call_admin_platform("policies.rollback", { version });
    });
  return (
    <>
      <PolicyForm {...props} />

      <AdminTableCard
        heading="Feature Flags & Kill Switches"
        columns={["Key", "Feature", "Enabled", "Kill Switch", "Rollout %", "Actions"]}
        rowCount={data.flagList.length}
      >
        {data.flagList.map((flag) => (
          <tr key={flag.key}>
            <td className="admin-mono">{flag.key}</td>
            <td>
              <TitledText title={flag.name} text={flag.description} />
            </td>
            <td>{flag.enabled ? "Yes" : "No"}</td>
            <td>
              {flag.kill_switch ? (
                <AdminBadge tone="danger">KILLED</AdminBadge>
              ) : (
                <AdminBadge tone="good">Normal</AdminBadge>
              )}
            </td>
            <td>{flag.rollout_percentage}%</td>
            <td>{isGlobalAdmin ? <FlagActions panel={panel} flag={flag} /> : null}</td>
          </tr>
        ))}
      </AdminTableCard>

      <AdminTableCard
        heading="Policy Version History & Rollback"
        columns={["Version", "Reason", "Created", ""]}
        rowCount={data.policyHistory.length}
      >
        {data.policyHistory.map((entry) => (
          <tr key={entry.id}>
            <td>v{entry.version}</td>
            <td>{entry.reason}</td>
            <td>
              <LocalTime value={entry.created_at} />
            </td>
            <td>
              <AdminButton
                shown={isGlobalAdmin && entry.version !== policy.version}
                disabled={busy}
                onClick={() => rollback(entry.version)}
              >
                Rollback
              </AdminButton>
            </td>
          </tr>
        ))}
      </AdminTableCard>
    </>
  );
}
