import { is_word_boundary, scanner_pattern, sticky_pattern, type PatternMatch } from "./text_pattern";

// A word boundary, a local part of letters, digits and ._%+-, an at sign, a
// domain of letters, digits, dots and hyphens, a dot, two or more letters and
// a word boundary; case-insensitive.
const EMAIL_AT = sticky_pattern(String.raw`\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b`, "i");

function is_local_code(code: number): boolean {
  return (
    (code >= 48 && code <= 57) ||
    (code >= 65 && code <= 90) ||
    (code >= 97 && code <= 122) ||
    code === 46 || // .
    code === 95 || // _
    code === 37 || // %
    code === 43 || // +
    code === 45 // -
  );
}

/**
 * Every e-mail occurrence, as a backtracking search would give them, in
 * linear time: when an attempt fails at a start inside a run of local-part
 * characters, every later start in the same run sees a subset of the same
 * continuations and fails as well, so the search skips the rest of the run.
 */
function find_emails(text: string): PatternMatch[] {
  const matches: PatternMatch[] = [];
  let at = 0;
  while (at < text.length) {
    if (!is_local_code(text.charCodeAt(at)) || !is_word_boundary(text, at)) {
      at += 1;
      continue;
    }
    const found = EMAIL_AT(text, at);
    if (found) {
      matches.push(found);
      at = found.end;
      continue;
    }
    while (at < text.length && is_local_code(text.charCodeAt(at))) at += 1;
  }
  return matches;
}

export const EMAIL_SCANNER = scanner_pattern(find_emails);
