// The fifteen line rules, in their order. The order matters: hits of several
// rules on one span become one finding whose first category and reason are
// those of the earliest rule.

import type { OcrLine } from "../findings";
import { PLACEHOLDER_VALUE_REASON, collect_pattern_matches } from "./collect_pattern_matches";
import {
  AUTHORIZATION_HEADER_PATTERN,
  BEARER_TOKEN_PATTERN,
  CREDENTIAL_ENV_PATTERN,
  CREDENTIAL_VALUE_PATTERN,
  DATABASE_URL_PATTERN,
  EMAIL_PATTERN,
  IPV4_PATTERN,
  IPV6_PATTERN,
  KNOWN_TOKEN_PATTERNS,
  LONG_TOKEN_PATTERN,
  PASSWORD_VALUE_PATTERN,
  PLACEHOLDER_PATTERN,
  PRIVATE_URL_PATTERN,
  UUID_PATTERN,
} from "./patterns";
import type { RuleMatch } from "./rule_match";
import { shannon_entropy } from "./shannon_entropy";

const TOKEN_WORD = /^[A-Za-z0-9_-]+$/;

function is_valid_ipv6(address: string): boolean {
  try {
    return new URL(`http://[${address}]/`).hostname.length > 0;
  } catch {
    return false;
  }
}

function collect_network_addresses(matches: RuleMatch[], line: OcrLine, lineIndex: number): void {
  for (const { start, end, groups } of IPV4_PATTERN.find_all(line.text)) {
    const text = groups[0]!.text;
    if (text.split(".").every((part) => Number(part) <= 255)) {
      matches.push({
        lineIndex,
        start,
        end,
        text,
        category: "network_address",
        risk: "low",
        reason: "IP address; review whether it identifies an internal host",
      });
    }
  }
  for (const { start, end, groups } of IPV6_PATTERN.find_all(line.text)) {
    const text = groups[0]!.text;
    const address = text.startsWith("[") ? text.slice(1, -1) : text;
    if (is_valid_ipv6(address)) {
      matches.push({
        lineIndex,
        start,
        end,
        text,
        category: "network_address",
        risk: "low",
        reason: "IPv6 address; review whether it identifies an internal host",
      });
    }
  }
}

function collect_high_entropy_words(matches: RuleMatch[], line: OcrLine, lineIndex: number): void {
  for (const word of line.words) {
    if (word.text.length < 28 || !TOKEN_WORD.test(word.text) || shannon_entropy(word.text) < 3.5) continue;
    const start = line.text.indexOf(word.text);
    if (start < 0) continue;
    matches.push({
      lineIndex,
      start,
      end: start + word.text.length,
      text: word.text,
      category: "api_key",
      risk: "medium",
      reason: "Long high-entropy value may be a token",
      confidence: word.confidence,
    });
  }
}

type RuleArguments =
  Parameters<typeof collect_pattern_matches> extends [unknown, unknown, unknown, ...infer Rest] ? Rest : never;

/** Appends the hits of the fifteen line rules on one line. */
export function collect_line_rule_matches(matches: RuleMatch[], line: OcrLine, lineIndex: number): void {
  const add = (...rule: RuleArguments) => collect_pattern_matches(matches, line, lineIndex, ...rule);
  add(DATABASE_URL_PATTERN, "database_url", "high", "Database connection string contains a username and password");
  add(UUID_PATTERN, "uuid", "low", "UUID/GUID may identify an account or resource; review its context");
  collect_network_addresses(matches, line, lineIndex);
  add(EMAIL_PATTERN, "email", "medium", "Email address pattern");
  add(PLACEHOLDER_PATTERN, "placeholder", "low", PLACEHOLDER_VALUE_REASON);
  for (const pattern of KNOWN_TOKEN_PATTERNS) {
    add(pattern, "api_key", "high", "Recognized API key or token pattern");
  }
  add(LONG_TOKEN_PATTERN, "api_key", "medium", "Long token-like value; review whether it is a credential");
  add(PRIVATE_URL_PATTERN, "private_url", "medium", "URL points to a local or private host");
  add(PASSWORD_VALUE_PATTERN, "password", "high", "Password-like value appears next to a password label", [1, 2]);
  add(CREDENTIAL_VALUE_PATTERN, "credential_context", "high", "Value appears next to a credential keyword", [1]);
  add(
    CREDENTIAL_ENV_PATTERN,
    "credential_context",
    "high",
    "Environment variable name indicates a credential or private identifier",
    [1],
  );
  add(AUTHORIZATION_HEADER_PATTERN, "authorization", "high", "Authorization header contains a credential value", [1]);
  add(BEARER_TOKEN_PATTERN, "credential_context", "high", "Bearer token appears in an authorization context", [1]);
  collect_high_entropy_words(matches, line, lineIndex);
}
