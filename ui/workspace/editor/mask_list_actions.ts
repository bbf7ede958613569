// Deleting masks in the redaction editor, and what that means for the review of their findings.
import { with_entry, with_member, type ReviewDecision, type ReviewState } from "../review/review_state";

/** Deleting a finding's mask marks the finding `removed` and keeps auto-redaction away from it. */
export function remove_redaction<S extends ReviewState>(state: S, maskId: string): S {
  const mask = state.redactions.find((candidate) => candidate.id === maskId);
  if (!mask) return state;
  const redactions = state.redactions.filter((candidate) => candidate !== mask);
  if (mask.detectionId === undefined) return { ...state, redactions };
  return {
    ...state,
    redactions,
    reviewStates: with_entry(state.reviewStates, mask.detectionId, "removed"),
    autoRedactExclusions: with_member(state.autoRedactExclusions, mask.detectionId),
  };
}

/** "Clear all": every masked finding is excluded and loses a `redact` decision; other decisions stay. */
export function clear_redactions<S extends ReviewState>(state: S): S {
  const exclusions = new Set(state.autoRedactExclusions);
  for (const mask of state.redactions) if (mask.detectionId !== undefined) exclusions.add(mask.detectionId);
  const reviewStates: Record<string, ReviewDecision> = {};
  for (const [id, decision] of Object.entries(state.reviewStates)) {
    if (decision !== "redact") reviewStates[id] = decision;
  }
  return { ...state, redactions: [], reviewStates, autoRedactExclusions: exclusions };
}
