// Publishing policy members as the next policy version, with the console's change reason.
import { call_admin_platform } from "../admin_platform_call";
import type { AdminPanelProps } from "../admin_panel";
import type { ProductPolicy } from "../admin_records";

export const DEFAULT_CHANGE_REASON = "Policy updated via Global Admin Console";

export function update_product_policy(
  panel: AdminPanelProps,
  changeReason: string,
  members: Record<string, unknown>,
  successText = "Product policy updated.",
): Promise<void> {
  return panel.runAction(async () => {
    await call_admin_platform("policies.update", { ...members, reason: changeReason });
  }, successText);
}

/** Writes one member of the held policy as the admin types; nothing is sent. */
export function edit_policy<K extends keyof ProductPolicy>(
  panel: AdminPanelProps,
  member: K,
  value: ProductPolicy[K],
): void {
  panel.setData((held) => (held.policy ? { ...held, policy: { ...held.policy, [member]: value } } : held));
}

/** A number field's text as a number; an empty field is 0. */
export function number_of_field(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}
