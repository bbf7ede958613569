import { RISK_ORDER, join_reason, type Finding, type OcrResult } from "../findings";
import { is_placeholder_value } from "./placeholder_value";
import { match_to_finding } from "./match_to_finding";
import type { RuleMatch } from "./rule_match";
import { SpanLayers } from "./span_layers";

const lengthOf = (match: RuleMatch) => match.end - match.start;

/**
 * Turns the hits, in the order in which they were added, into findings: a
 * connection string hides every other hit inside it, placeholder hits widen
 * to the longest placeholder around them, and hits on one span merge into
 * one finding (categories appended, the higher risk, reasons joined).
 */
export function finish_rule_matches(result: OcrResult, matches: readonly RuleMatch[]): Finding[] {
  const connectionStrings = new Map<number, SpanLayers>();
  const placeholders = new Map<number, SpanLayers>();
  for (const match of matches) {
    const index =
      match.category === "database_url" ? connectionStrings : match.category === "placeholder" ? placeholders : null;
    if (!index) continue;
    let layers = index.get(match.lineIndex);
    if (!layers) index.set(match.lineIndex, (layers = new SpanLayers()));
    layers.add(match);
  }
  const findings = new Map<string, Finding>();
  for (const original of matches) {
    const line = result.lines[original.lineIndex];
    if (!line) continue;
    if (
      original.category !== "database_url" &&
      connectionStrings.get(original.lineIndex)?.widestSpanning(original.start, original.end)
    ) {
      continue;
    }
    const widest = placeholders.get(original.lineIndex)?.widestSpanning(original.start, original.end);
    let match = original;
    if (match.category === "placeholder") {
      if (widest && lengthOf(widest) > lengthOf(match)) continue;
    } else if (widest && is_placeholder_value(match.text)) {
      match = { ...match, start: widest.start, end: widest.end, text: widest.text, risk: "low" };
    }
    const finding = match_to_finding(match, line);
    const existing = findings.get(finding.id);
    if (!existing) {
      findings.set(finding.id, finding);
      continue;
    }
    if (!existing.categories.includes(match.category)) existing.categories.push(match.category);
    if (RISK_ORDER[match.risk] > RISK_ORDER[existing.risk]) existing.risk = match.risk;
    existing.reason = join_reason(existing.reason, match.reason);
  }
  return [...findings.values()];
}
