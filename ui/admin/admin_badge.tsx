// A small pill: grey, or in the good, warn or danger tone.
import type { ReactNode } from "react";

export type BadgeTone = "good" | "warn" | "danger";

export function AdminBadge({ tone, children }: { tone?: BadgeTone; children: ReactNode }) {
  return <span className={tone ? `admin-badge is-${tone}` : "admin-badge"}>{children}</span>;
}
