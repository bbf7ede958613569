import { FAKE_VALUE_PATTERN } from "./patterns";

const TEMPLATE_START = /^(?:YOUR_|REPLACE_WITH_|<[^>]+>)/i;

/** Whether a value looks like a template or fake value rather than a real secret. */
export function is_placeholder_value(value: string): boolean {
  if (TEMPLATE_START.test(value)) return true;
  const squashed = value
    .trim()
    .toUpperCase()
    .replace(/[^A-Z0-9]+/g, "_");
  if (squashed === "YOUR" || squashed === "REPLACE") return true;
  return FAKE_VALUE_PATTERN.test(value);
}
