// Classifies a decoded code's payload into a risk and a reason. The payload itself is
// only read here; no text of it leaves this function.
import type { RiskLevel } from "../findings";

export interface CodeClassification {
  risk: RiskLevel;
  reason: string;
}

const OCTET = String.raw`\.\d{1,3}`;
const RULES: { test: (payload: string) => boolean; risk: RiskLevel; reason: string }[] = [
  {
    test: (payload) => /^WIFI:(?:[^\n]*;)?P:[^;\n]/i.test(payload),
    risk: "high",
    reason: "Code appears to contain Wi-Fi credentials; payload is hidden",
  },
  {
    test: (payload) =>
      /(password|passwd|secret|api[_-]?key|access[_-]?token|authorization|client[_-]?secret|session[_-]?id|customer[_-]?id)\s*[:=]/i.test(
        payload,
      ),
    risk: "high",
    reason: "Code appears to contain labeled credentials or private identifiers; payload is hidden",
  },
  {
    test: (payload) =>
      /https?:\/\/[^\s]*[?&](token|secret|key|code|password)=/i.test(payload) ||
      /^(otpauth|ssh|sftp|ftp):\/\//i.test(payload),
    risk: "high",
    reason: "Code appears to contain a credential-bearing or authentication link; payload is hidden",
  },
  {
    test: (payload) =>
      new RegExp(
        String.raw`(?:https?://)?(?:localhost|127(?:${OCTET}){3}|10(?:${OCTET}){3}|192\.168(?:${OCTET}){2}|[a-z0-9-]+\.(?:local|internal|test))(?::|/|$)`,
        "i",
      ).test(payload),
    risk: "medium",
    reason: "Code appears to point to a private or internal destination; payload is hidden",
  },
  {
    test: (payload) => /^https?:\/\//i.test(payload),
    risk: "low",
    reason: "Code contains a web destination; inspect it before sharing",
  },
  {
    test: (payload) => /^[A-Za-z0-9_-]{24,}$/.test(payload),
    risk: "medium",
    reason: "Code contains a long token-like value; payload is hidden",
  },
];

const OTHERWISE: CodeClassification = {
  risk: "low",
  reason: "Code detected; its encoded contents are hidden for privacy",
};

export function classify_code_payload(payload: string): CodeClassification {
  const rule = RULES.find((candidate) => candidate.test(payload));
  return rule ? { risk: rule.risk, reason: rule.reason } : OTHERWISE;
}
