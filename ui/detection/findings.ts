// The records every detector produces and every review surface consumes.

export interface ImageRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type FindingCategory =
  | "email"
  | "api_key"
  | "password"
  | "private_url"
  | "database_url"
  | "credential_context"
  | "edge_text"
  | "placeholder"
  | "uuid"
  | "network_address"
  | "authorization"
  | "private_key"
  | "visual_code"
  | "face";

export type RiskLevel = "low" | "medium" | "high";

export type FindingSource = "ocr_rules" | "barcode" | "computer_vision";

export interface Finding {
  id: string;
  text: string;
  categories: FindingCategory[];
  risk: RiskLevel;
  reason: string;
  box: ImageRect;
  confidence: number;
  source: FindingSource[];
}

export interface OcrWord {
  text: string;
  confidence: number;
  box: ImageRect;
}

export interface OcrLine {
  text: string;
  confidence: number;
  box: ImageRect;
  words: OcrWord[];
}

export interface OcrResult {
  text: string;
  lines: OcrLine[];
  words: OcrWord[];
}

export const CATEGORY_LABELS: Readonly<Record<FindingCategory, string>> = {
  email: "Email address",
  api_key: "API key or token",
  password: "Password-like value",
  private_url: "Private URL",
  database_url: "Database connection string",
  credential_context: "Credential context",
  edge_text: "Text at screenshot edge",
  placeholder: "Placeholder warning",
  uuid: "UUID or GUID",
  network_address: "Network address",
  authorization: "Authorization header",
  private_key: "Private key block",
  visual_code: "QR code or barcode",
  face: "Face or portrait region",
};

/** Category ids in label order (the order of the review panel's select). */
export const CATEGORY_IDS = Object.keys(CATEGORY_LABELS) as FindingCategory[];

/** The categories that mark a secret credential: their masks take the credential padding. */
export const CREDENTIAL_CATEGORIES: readonly FindingCategory[] = [
  "api_key",
  "password",
  "database_url",
  "credential_context",
  "authorization",
  "private_key",
];

export const RISK_ORDER: Readonly<Record<RiskLevel, number>> = { low: 0, medium: 1, high: 2 };

export const SOURCE_LABELS: Readonly<Record<FindingSource, string>> = {
  ocr_rules: "OCR rules",
  barcode: "Local code scan",
  computer_vision: "Local vision model",
};

/** The higher of two risks. */
export function higher_risk(a: RiskLevel, b: RiskLevel): RiskLevel {
  return RISK_ORDER[b] > RISK_ORDER[a] ? b : a;
}

/** Risk descending, then top, then left; equal findings keep their order. */
export function sort_findings<T extends Pick<Finding, "risk" | "box">>(findings: readonly T[]): T[] {
  return [...findings].sort(
    (a, b) => RISK_ORDER[b.risk] - RISK_ORDER[a.risk] || a.box.y - b.box.y || a.box.x - b.box.x,
  );
}

/** Appends `addition` after "; " unless `existing` already contains it. */
export function join_reason(existing: string, addition: string): string {
  if (!addition || existing.includes(addition)) return existing;
  return existing ? `${existing}; ${addition}` : addition;
}

/** True when the finding counts as text clipped by the image border. */
export function is_edge_finding(finding: Pick<Finding, "categories">): boolean {
  return finding.categories.includes("edge_text");
}
