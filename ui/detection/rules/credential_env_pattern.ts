import { is_word_code, scanner_pattern, sticky_pattern, type PatternMatch } from "./text_pattern";

const CREDENTIAL_NAME_PARTS = [
  "API_KEY",
  "ACCESS_TOKEN",
  "TOKEN",
  "SECRET",
  "PASSWORD",
  "PRIVATE_KEY",
  "CLIENT_SECRET",
  "DATABASE_URL",
  "SESSION_ID",
  "CUSTOMER_ID",
];

const ASSIGNED_VALUE = sticky_pattern(String.raw`\s*=\s*["']?([^\s'"\`,;]{4,})`);

/** ASCII upper case only, so offsets and the meaning of non-ASCII text stay. */
function ascii_upper(text: string): string {
  return text.replace(/[a-z]+/g, (part) => part.toUpperCase());
}

/**
 * Assignments to a variable whose name contains a credential word
 * (case-insensitive), optionally after `export`: the value (group 1).
 *
 * The name is made of word characters and must be followed by white space or
 * `=`, so it is always a whole word; the optional `export` before it never
 * changes the value found. Scanning word by word keeps the search linear,
 * where a backtracking search of the name would try every split of a long
 * word.
 */
function find_credential_assignments(text: string): PatternMatch[] {
  const matches: PatternMatch[] = [];
  let at = 0;
  while (at < text.length) {
    if (!is_word_code(text.charCodeAt(at))) {
      at += 1;
      continue;
    }
    let wordEnd = at;
    while (wordEnd < text.length && is_word_code(text.charCodeAt(wordEnd))) wordEnd += 1;
    const name = ascii_upper(text.slice(at, wordEnd));
    const assigned = CREDENTIAL_NAME_PARTS.some((part) => name.includes(part)) ? ASSIGNED_VALUE(text, wordEnd) : null;
    if (assigned) {
      matches.push({
        start: at,
        end: assigned.end,
        groups: [{ start: at, end: assigned.end, text: text.slice(at, assigned.end) }, assigned.groups[1]],
      });
      at = assigned.end;
    } else {
      at = wordEnd;
    }
  }
  return matches;
}

export const CREDENTIAL_ENV_SCANNER = scanner_pattern(find_credential_assignments);
