// The patterns of the text rules. Every pattern is searched in one line's
// text at a time. Word characters, word boundaries and case folding are ASCII
// (no Unicode mode), white space is any white-space character.
//
// Each expression is written so that a search over a whole line stays linear
// on ordinary text: runs are delimited by characters that cannot continue
// them, and the three patterns whose naive search would rescan long runs from
// every start (e-mail, private URL, credential variable) use scanners that
// skip starts known to fail.

import { CREDENTIAL_ENV_SCANNER } from "./credential_env_pattern";
import { EMAIL_SCANNER } from "./email_pattern";
import { PRIVATE_URL_SCANNER } from "./private_url_pattern";
import { regex_pattern, type TextPattern } from "./text_pattern";

/** Two-word keyword: one space, underscore or hyphen, or nothing, between the words. */
const two = (first: string, second: string) => `${first}[ _-]?${second}`;

const TOKEN_CHARS = "[A-Za-z0-9_-]";
const HEADER_CHARS = "[A-Za-z0-9._~+/-]";
const VALUE_CHARS = "[^\\s'\"`,;]";

export const DATABASE_URL_PATTERN = regex_pattern(
  String.raw`\b(?:postgres|postgresql|mysql|mariadb|mongodb|mongodb\+srv|redis|rediss)://[^/\s:@]+:[^@\s/]+@[^\s"'<>]+`,
  "i",
);

export const UUID_PATTERN = regex_pattern(
  String.raw`\b[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\b`,
  "i",
);

export const IPV4_PATTERN = regex_pattern(String.raw`\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b`);

export const IPV6_PATTERN = regex_pattern(
  String.raw`(?<![A-Za-z0-9_:])(?:\[[0-9a-f:]{3,}\]|(?:[0-9a-f]{0,4}:){2,7}[0-9a-f]{0,4})(?![A-Za-z0-9_:])`,
  "i",
);

export const EMAIL_PATTERN: TextPattern = EMAIL_SCANNER;

export const PLACEHOLDER_PATTERN = regex_pattern(
  String.raw`\b(?:YOUR[_\s]+API[_\s]+KEY[_\s]+HERE|REPLACE[_\s]+WITH[_\s]+TOKEN|YOUR_[A-Za-z0-9_]+|REPLACE_WITH_[A-Za-z0-9_]+)\b`,
  "i",
);

export const KNOWN_TOKEN_PATTERNS: readonly TextPattern[] = [
  regex_pattern(
    "\\b(?:" +
      [
        `sk-(?:proj-|live-|test-)?${TOKEN_CHARS}{12,}`, // OpenAI-style secret keys
        "gh[pousr]_[A-Za-z0-9]{20,}", // GitHub classic tokens
        "github_pat_[A-Za-z0-9_]{20,}", // GitHub fine-grained tokens
        "AKIA[A-Z0-9]{16}", // AWS long-term access key ids
        `AIza${TOKEN_CHARS}{30,}`, // Google API keys
        "xox[bpars]-[A-Za-z0-9-]{10,}", // Slack tokens
      ].join("|") +
      ")\\b",
  ),
  // JSON Web Tokens: header and payload both open with the encoding of `{"`.
  regex_pattern(String.raw`\beyJ${TOKEN_CHARS}{8,}\.eyJ${TOKEN_CHARS}{8,}\.${TOKEN_CHARS}{8,}\b`),
  // AWS temporary (security token service) access key ids.
  regex_pattern(String.raw`\bASIA[A-Z0-9]{16}\b`),
];

export const LONG_TOKEN_PATTERN = regex_pattern(String.raw`\b${TOKEN_CHARS}{24,}\b`);

export const PRIVATE_URL_PATTERN: TextPattern = PRIVATE_URL_SCANNER;

export const PASSWORD_VALUE_PATTERN = regex_pattern(
  String.raw`\b(?:password|passwd|pwd)\b(?:\s*[:=]\s*|\s+)(?:["']([^"']{3,})["']|(${VALUE_CHARS}{3,}))`,
  "i",
);

export const CREDENTIAL_VALUE_PATTERN = regex_pattern(
  String.raw`\b(?:secret|${two("api", "key")}|${two("access", "token")}|credential|${two("private", "key")}|${two("client", "secret")}|${two("customer", "id")}|${two("session", "id")})\b\s*[:=]\s*["']?(${VALUE_CHARS}{4,})`,
  "i",
);

export const CREDENTIAL_ENV_PATTERN: TextPattern = CREDENTIAL_ENV_SCANNER;

export const AUTHORIZATION_HEADER_PATTERN = regex_pattern(
  String.raw`\b(?:authorization|proxy-authorization)\s*:\s*(?:basic|bearer)\s+(${HEADER_CHARS}{8,}=*)`,
  "i",
);

export const BEARER_TOKEN_PATTERN = regex_pattern(String.raw`\bbearer\s+(${HEADER_CHARS}{12,}=*)`, "i");

export const FAKE_VALUE_PATTERN = regex_pattern(
  String.raw`(?:^|[_\s-])(?:FAKE|DUMMY|PLACEHOLDER|EXAMPLE)(?:[_\s\-A-Za-z0-9]|$)`,
  "i",
);

export const INLINE_VALUE_PATTERN = regex_pattern(String.raw`[:=]\s*\S`);

const KEY_TYPE = String.raw`(?:(?:OPENSSH|RSA|EC|DSA)\s*)?`;
export const PRIVATE_KEY_BEGIN_PATTERN = regex_pattern(String.raw`-----BEGIN ${KEY_TYPE}PRIVATE KEY-----`, "i");
export const PRIVATE_KEY_END_PATTERN = regex_pattern(String.raw`-----END ${KEY_TYPE}PRIVATE KEY-----`, "i");

/** Whole-word credential keyword anywhere in a text. */
export const CREDENTIAL_KEYWORD_PATTERN = regex_pattern(
  String.raw`\b(?:password|passwd|pwd|secret|${two("api", "key")}|${two("access", "token")}|auth|authorization|credential|${two("private", "key")}|${two("client", "secret")}|bearer|${two("customer", "id")}|${two("session", "id")})\b`,
  "i",
);

/** A credential label with its separator, spaces and opening quote. */
export const CREDENTIAL_LABEL_PATTERN = regex_pattern(
  String.raw`\b(?:${two("api", "key")}|${two("access", "token")}|token|secret|password|passwd|pwd|credential|${two("private", "key")}|${two("client", "secret")}|bearer)\b\s*[:=]?\s*["']?`,
  "i",
);

/** A whole text that is only a token label and its separator, as OCR glues them to a value. */
export const GLUED_LABEL_PATTERN = regex_pattern(
  String.raw`^(?:token|${two("api", "key")}|secret|credential)\s*[:=]\s*["']?$`,
  "i",
);
