// The per-image review record: decisions, user corrections, exclusions and masks, and the
// mask that covers one finding.
import type { ImageRect } from "../../detection/findings";
import type { RedactionRect } from "../redaction";
import type { FindingOverride, ReviewDecision } from "../workspace_state";

export type { FindingOverride, ReviewDecision };

export interface ReviewState {
  findingOverrides: Readonly<Record<string, FindingOverride>>;
  reviewStates: Readonly<Record<string, ReviewDecision>>;
  autoRedactEnabled: boolean;
  /** Finding ids that auto-redaction must never mask again for this image. */
  autoRedactExclusions: ReadonlySet<string>;
  redactions: readonly RedactionRect[];
}

/** The image size that finding masks are clamped to. */
export interface ImageSize {
  width: number;
  height: number;
}

export function detection_mask(findingId: string, box: ImageRect, automatic: boolean): RedactionRect {
  return {
    id: `detection-${findingId}`,
    source: "detection",
    detectionId: findingId,
    automatic,
    x: box.x,
    y: box.y,
    width: box.width,
    height: box.height,
  };
}

export function has_mask_for(redactions: readonly RedactionRect[], findingId: string): boolean {
  return redactions.some((mask) => mask.detectionId === findingId);
}

export function with_entry<V>(map: Readonly<Record<string, V>>, key: string, value: V): Record<string, V> {
  return { ...map, [key]: value };
}

export function without_entry<V>(map: Readonly<Record<string, V>>, key: string): Record<string, V> {
  const next = { ...map };
  delete next[key];
  return next;
}

export function with_member(set: ReadonlySet<string>, value: string): ReadonlySet<string> {
  return set.has(value) ? set : new Set([...set, value]);
}

export function without_member(set: ReadonlySet<string>, value: string): ReadonlySet<string> {
  if (!set.has(value)) return set;
  const next = new Set(set);
  next.delete(value);
  return next;
}
