import type { FindingCategory, ImageRect, RiskLevel } from "../findings";

/** One hit of a text rule on one OCR line, before it becomes a finding. */
export interface RuleMatch {
  lineIndex: number;
  /** Character span in the line's text (UTF-16 code units), end exclusive. */
  start: number;
  end: number;
  text: string;
  category: FindingCategory;
  risk: RiskLevel;
  reason: string;
  /** Set by rules that know the confidence of their word. */
  confidence?: number;
  /** Set by rules that compute their own box. */
  box?: ImageRect;
}
